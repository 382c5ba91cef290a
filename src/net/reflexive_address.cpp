#include "net/reflexive_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace reflexive {
namespace {
constexpr uint32_t MagicCookie = 0x2112A442;
constexpr uint16_t BindingRequest = 0x0001;
constexpr uint16_t BindingSuccess = 0x0101;
constexpr uint16_t MappedAddress = 0x0001;
constexpr uint16_t XorMappedAddress = 0x0020;
constexpr size_t HeaderBytes = 20;

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

Transaction freshTransaction() {
    static std::mt19937 generator(std::random_device{}());
    Transaction transaction{};
    for (uint8_t& byte : transaction)
        byte = static_cast<uint8_t>(generator());
    return transaction;
}
} // namespace

std::vector<uint8_t> bindingRequest(const Transaction& transaction) {
    std::vector<uint8_t> bytes(HeaderBytes, 0);
    bytes[0] = BindingRequest >> 8;
    bytes[1] = BindingRequest & 0xFF;
    for (int k = 0; k < 4; k++)
        bytes[4 + k] = static_cast<uint8_t>(MagicCookie >> (24 - 8 * k));
    std::copy(transaction.begin(), transaction.end(), bytes.begin() + 8);
    return bytes;
}

std::optional<udp::Address> mappedAddress(const uint8_t* data, size_t size, const Transaction& transaction) {
    if (size < HeaderBytes || read16(data) != BindingSuccess || read32(data + 4) != MagicCookie ||
        !std::equal(transaction.begin(), transaction.end(), data + 8))
        return std::nullopt;
    const size_t length = read16(data + 2);
    if (length % 4 != 0 || HeaderBytes + length > size) return std::nullopt;
    std::optional<udp::Address> plain;
    for (size_t at = HeaderBytes; at + 4 <= HeaderBytes + length;) {
        const uint16_t type = read16(data + at);
        const size_t valueLength = read16(data + at + 2);
        const uint8_t* value = data + at + 4;
        if (at + 4 + valueLength > HeaderBytes + length) return std::nullopt;
        // Family 1 is IPv4: 8 bytes of reserved, family, port and address.
        if ((type == XorMappedAddress || type == MappedAddress) && valueLength == 8 && value[1] == 1) {
            uint16_t port = read16(value + 2);
            uint32_t host = read32(value + 4);
            if (type == XorMappedAddress) {
                port = static_cast<uint16_t>(port ^ (MagicCookie >> 16));
                host ^= MagicCookie;
                return udp::Address(host, port);
            }
            plain = udp::Address(host, port);
        }
        at += 4 + (valueLength + 3) / 4 * 4;
    }
    return plain;
}

std::optional<udp::Address> discover(udp::Socket& socket, const udp::Address& server, int attempts,
                                     int waitMs) {
    const Transaction transaction = freshTransaction();
    const std::vector<uint8_t> request = bindingRequest(transaction);
    for (int attempt = 0; attempt < attempts; attempt++) {
        if (socket.sendTo(request.data(), request.size(), server) < 0) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (auto now = std::chrono::steady_clock::now(); now < until;
             now = std::chrono::steady_clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (!socket.waitReadable(static_cast<int>(left) + 1)) continue;
            uint8_t answer[548];
            udp::Address from;
            const int length = socket.receiveFrom(answer, sizeof answer, &from);
            // Nobody serves there (the host said so): no use asking again.
            if (length < 0 && errno == ECONNREFUSED) return std::nullopt;
            if (length <= 0 || !(from == server)) continue;
            if (auto mapped = mappedAddress(answer, static_cast<size_t>(length), transaction)) return mapped;
        }
    }
    return std::nullopt;
}

std::vector<udp::Address> localAddresses(uint16_t port) {
    std::vector<udp::Address> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t host = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (host >> 24 == 127) continue;
        const udp::Address address(host, port);
        if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
    }
    freeifaddrs(list);
    return found;
}

std::optional<udp::Address> resolve(const std::string& hostPort, uint16_t defaultPort) {
    std::string host = hostPort;
    uint16_t port = defaultPort;
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        const std::string digits = hostPort.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int value = std::stoi(digits);
        if (value < 1 || value > 65535) return std::nullopt;
        port = static_cast<uint16_t>(value);
    }
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return udp::Address(address, port);
}

std::string urlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 literal has no IPv4 STUN server to offer.
    if (!rest.empty() && rest[0] == '[') return "";
    return rest.substr(0, rest.find(':'));
}

} // namespace reflexive
