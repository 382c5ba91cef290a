/*
 * Finds and resolves addresses for the match port. discover() sends a STUN binding request from
 * the given socket and returns the mapped address in a matching answer. localAddresses() lists the
 * interface IPv4 addresses and resolve() turns "host[:port]" into an address. urlHost() takes the
 * host out of a URL, as resolve() wants it.
 */
#include "net/reflexive_address.h"

#include "net/stun_message.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace reflexive {

std::optional<udp::Address> discover(udp::Socket& socket, const udp::Address& server, int attempts,
                                     int waitMs) {
    // One transaction for all attempts, so an answer to an earlier send still matches after a
    // resend.
    const stun::Transaction transaction = stun::Transaction::random();
    const std::vector<uint8_t> request = stun::bindingRequest(transaction);
    for (int attempt = 0; attempt < attempts; attempt++) {
        // A failed send ends the search at once.
        if (socket.sendTo(request.data(), request.size(), server) < 0) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (auto now = std::chrono::steady_clock::now(); now < until;
             now = std::chrono::steady_clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            // The extra millisecond keeps a sub-millisecond remainder from becoming a zero wait.
            if (!socket.waitReadable(static_cast<int>(left) + 1)) continue;
            uint8_t answer[548];
            udp::Address from;
            const int length = socket.receiveFrom(answer, sizeof answer, &from);
            // Nobody serves there (the host said so): no use asking again.
            if (length < 0 && errno == ECONNREFUSED) return std::nullopt;
            // Datagrams from anyone but the server are dropped, and waiting goes on.
            if (length <= 0 || !(from == server)) continue;
            // An answer whose transaction or contents do not match is skipped the same way.
            if (const auto mapped = stun::mappedAddress(answer, static_cast<size_t>(length), transaction))
                return udp::Address(mapped->ip, mapped->port);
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
        // An address seen on two interfaces is listed once.
        if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
    }
    freeifaddrs(list);
    return found;
}

std::optional<udp::Address> resolve(const std::string& hostPort, uint16_t defaultPort) {
    std::string host = hostPort;
    uint16_t port = defaultPort;
    // The last colon splits off the port: "stun.example:3478" gives port 3478, while
    // "stun.example" keeps defaultPort.
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        const std::string digits = hostPort.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // stoi cannot throw here: at most five digits, checked all digits. "99999" is then refused
        // by the range check.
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
    // Only the first result of the lookup is used.
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return udp::Address(address, port);
}

std::string urlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    std::string rest = url.substr(scheme + 3);
    // Path, query and fragment go first, so an '@' or ':' inside them cannot be taken for userinfo
    // or a port.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 literal has no IPv4 STUN server to offer.
    if (!rest.empty() && rest[0] == '[') return "";
    return rest.substr(0, rest.find(':'));
}

} // namespace reflexive
