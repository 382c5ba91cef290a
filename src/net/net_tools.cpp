#include "net/net_tools.h"

#include "net/rollback/udp_socket.h"

#include <SFML/System/Sleep.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

namespace {
constexpr int Attempts = 10;
constexpr int ReceiveBuffer = 1024;

bool isOwnOrEmpty(const std::string& remote) {
    return remote == "localhost" || remote.empty();
}

// Opens the match port the way both checks need it: bound on every local address, non-blocking.
udp::Socket openMatchSocket(int port) {
    udp::initialize();
    udp::Socket socket;
    socket.bind(udp::Address::any(static_cast<uint16_t>(port)));
    socket.setNonBlocking(true);
    return socket;
}

// Sends "ECHO" and listens for one datagram from `address`, up to ten times.
bool punch(udp::Socket& socket, const std::string& remote, const udp::Address& address) {
    for (int attempt = 0; attempt < Attempts; attempt++) {
        const bool sent = socket.sendTo("ECHO", address) >= 0;
        if (!sent) std::cerr << "send_to: " << socket.lastErrorText() << "\n";
        sf::sleep(sf::milliseconds(500));
        if (!sent) continue;
        std::array<char, ReceiveBuffer> buffer{};
        udp::Address from;
        const int length = socket.receiveFrom(buffer.data(), buffer.size(), &from);
        if (length < 0) {
            // Nothing arrived yet is the normal wait, not worth a line.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                std::cerr << "recv: " << socket.lastErrorText() << "\n";
            continue;
        }
        if (from.toString() != remote) {
            std::cerr << "remote: Invalid message sender\n";
            continue;
        }
        std::cout << "msg: " << std::string(buffer.data(), static_cast<size_t>(length)) << "\n"
                  << "from: " << from.toString() << "\n";
        return true;
    }
    return false;
}
} // namespace

int pickMatchPort() {
    udp::Socket socket;
    if (!socket.bind(udp::Address::any(0))) return 0;
    return socket.localAddress().port();
}

std::optional<udp::Address> parseRemote(const std::string& remote) {
    // The address is read by the socket layer's one parser; the port is digits only, in range.
    const size_t colon = remote.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(remote).substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int port = 0;
    for (const char c : digits)
        port = port * 10 + (c - '0');
    if (port < 1 || port > 65535) return std::nullopt;
    udp::Address address;
    if (!udp::Address::fromText(std::string_view(remote).substr(0, colon), static_cast<uint16_t>(port),
                                &address))
        return std::nullopt;
    return address;
}

bool verify_UDP_hole_punch(int port, std::vector<std::string> remotes) {
    std::vector<bool> reached(remotes.size(), false);
    // Nothing to reach: no socket either, so a room of one sends nothing at all.
    bool anyRemote = false;
    for (const std::string& remote : remotes)
        anyRemote = anyRemote || !isOwnOrEmpty(remote);
    if (!anyRemote) return true;

    udp::Socket socket = openMatchSocket(port);
    if (!socket.isValid()) std::cerr << "bind: " << socket.lastErrorText() << "\n";
    for (size_t i = 0; i < remotes.size(); i++) {
        if (isOwnOrEmpty(remotes[i])) {
            reached[i] = true;
            continue;
        }
        // A remote text that is not an address stays unreached: nothing is sent to it.
        const std::optional<udp::Address> address = parseRemote(remotes[i]);
        if (!address) {
            std::cerr << "remote: Invalid address " << remotes[i] << "\n";
            continue;
        }
        reached[i] = punch(socket, remotes[i], *address);
    }
    socket.close();
    for (const bool r : reached)
        if (!r) return false;
    return true;
}

namespace {
// "SKFP", sixteen hex digits of the fingerprint, then '1' once the sender has every peer's.
constexpr char FingerprintTag[] = "SKFP";
constexpr size_t FingerprintLength = 4 + 16 + 1;
constexpr auto FingerprintWait = std::chrono::seconds(6);
// Once this peer has every answer it goes on sending a while, so that a peer that missed ours
// still gets it; it stops early when every peer says it has ours too.
constexpr auto FingerprintLinger = std::chrono::seconds(1);
constexpr auto FingerprintResend = std::chrono::milliseconds(100);

struct PeerFingerprint {
    std::string remote;
    udp::Address address;
    std::optional<uint64_t> fingerprint;
    bool hasOurs = false;
};

std::string fingerprintDatagram(uint64_t fingerprint, bool haveAll) {
    char text[FingerprintLength + 1];
    std::snprintf(text, sizeof text, "%s%016" PRIx64 "%c", FingerprintTag, fingerprint, haveAll ? '1' : '0');
    return std::string(text, FingerprintLength);
}

// Takes every waiting datagram; only well-formed answers from the room's peers count. Late "ECHO"s
// and a session that already started on a peer's side land here too and are dropped.
void receiveFingerprints(udp::Socket& socket, std::vector<PeerFingerprint>& peers) {
    std::array<char, ReceiveBuffer> buffer{};
    udp::Address from;
    int length;
    while ((length = socket.receiveFrom(buffer.data(), buffer.size(), &from)) >= 0) {
        if (static_cast<size_t>(length) != FingerprintLength) continue;
        if (std::memcmp(buffer.data(), FingerprintTag, 4) != 0) continue;
        const char flag = buffer[FingerprintLength - 1];
        if (flag != '0' && flag != '1') continue;
        uint64_t value = 0;
        bool hex = true;
        for (size_t i = 4; i < 20; i++) {
            const char c = buffer[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) hex = false;
            value = value << 4 | static_cast<uint64_t>(digit < 0 ? 0 : digit);
        }
        if (!hex) continue;
        for (PeerFingerprint& peer : peers) {
            if (!(peer.address == from)) continue;
            peer.fingerprint = value;
            peer.hasOurs = peer.hasOurs || flag == '1';
        }
    }
}
} // namespace

bool compare_move_fingerprints(int port, const std::vector<std::string>& remotes, uint64_t fingerprint) {
    std::vector<PeerFingerprint> peers;
    for (const std::string& remote : remotes) {
        if (isOwnOrEmpty(remote)) continue;
        const std::optional<udp::Address> address = parseRemote(remote);
        if (!address) {
            std::cerr << "remote: Invalid address " << remote << "\n";
            return false;
        }
        peers.push_back({remote, *address, std::nullopt, false});
    }
    if (peers.empty()) return true;

    udp::Socket socket = openMatchSocket(port);
    if (!socket.isValid()) std::cerr << "bind: " << socket.lastErrorText() << "\n";
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + FingerprintWait;
    std::optional<Clock::time_point> lingerUntil;
    const auto haveAll = [&] {
        for (const PeerFingerprint& peer : peers)
            if (!peer.fingerprint) return false;
        return true;
    };
    const auto sendAll = [&] {
        const std::string datagram = fingerprintDatagram(fingerprint, haveAll());
        for (const PeerFingerprint& peer : peers)
            socket.sendTo(datagram, peer.address);
    };
    while (Clock::now() < deadline) {
        sendAll();
        std::this_thread::sleep_for(FingerprintResend);
        receiveFingerprints(socket, peers);
        if (!haveAll()) continue;
        if (!lingerUntil) lingerUntil = Clock::now() + FingerprintLinger;
        bool allHaveOurs = true;
        for (const PeerFingerprint& peer : peers)
            allHaveOurs = allHaveOurs && peer.hasOurs;
        if (allHaveOurs || Clock::now() >= *lingerUntil) break;
    }
    sendAll();
    socket.close();

    bool same = true;
    for (const PeerFingerprint& peer : peers) {
        if (!peer.fingerprint) {
            std::cerr << "Online: no move data check from " << peer.remote << "\n";
            same = false;
        } else if (*peer.fingerprint != fingerprint) {
            std::cerr << "Online: the fighters' move data differs from " << peer.remote
                      << "; both games need the same data set\n";
            same = false;
        }
    }
    return same;
}
