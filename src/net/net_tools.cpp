#include "net/net_tools.h"

#include "net/rollback/datagram_tag.h"
#include "net/rollback/udp_socket.h"

#include <SFML/System/Sleep.hpp>

#include <algorithm>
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
// With a key, an attempt reads this many waiting datagrams at most, so that forged ones sent to
// crowd out the peer's cannot: without one it reads one, as it always did.
constexpr int KeyedReadsPerAttempt = 64;

using rollback::DatagramTag;

// The tag of the check's datagrams: with a key, the entries of the sender and the receiver in the
// room's list; without one, none.
struct CheckTag {
    DatagramTag tag;
    uint8_t own = DatagramTag::AnyPlayer;

    CheckTag(const MatchKey& key, const std::vector<std::string>& remotes) {
        if (key.empty()) return;
        if (!tag.setKey(key.data(), key.size(), DatagramTag::Use::Check)) std::cerr << "Online: the room's match key is unusable\n";
        for (size_t i = 0; i < remotes.size(); i++)
            if (remotes[i] == "localhost") own = static_cast<uint8_t>(i);
    }
    // A key the crypto library refused must not quietly turn the tags off.
    bool usable(const MatchKey& key) const { return key.empty() || tag.active(); }
    std::string signedText(const std::string& text, uint8_t to) const {
        uint8_t bytes[ReceiveBuffer];
        const int length = static_cast<int>(std::min(text.size(), sizeof bytes));
        std::memcpy(bytes, text.data(), static_cast<size_t>(length));
        const int total = tag.sign(bytes, length, sizeof bytes, own, to);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(total, 0)));
    }
    // The length without the tag, or -1 for a wrong tag.
    int verify(const char* data, int length, uint8_t from) const {
        return tag.verify(reinterpret_cast<const uint8_t*>(data), length, from, own);
    }
};

// Answers false, keeping why for a caller that asked.
bool tell(std::string* problem, const std::string& why) {
    if (problem) *problem = why;
    return false;
}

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

// Sends "ECHO" and listens for one datagram from `address` (with a key, one with a right tag),
// up to ten times. `index` is the remote's entry in the room's list.
bool punch(udp::Socket& socket, const std::string& remote, const udp::Address& address, const CheckTag& check,
           uint8_t index) {
    const std::string echo = check.signedText("ECHO", index);
    const int reads = check.tag.active() ? KeyedReadsPerAttempt : 1;
    for (int attempt = 0; attempt < Attempts; attempt++) {
        const bool sent = socket.sendTo(echo, address) >= 0;
        if (!sent) std::cerr << "send_to: " << socket.lastErrorText() << "\n";
        sf::sleep(sf::milliseconds(500));
        if (!sent) continue;
        for (int read = 0; read < reads; read++) {
            std::array<char, ReceiveBuffer> buffer{};
            udp::Address from;
            int length = socket.receiveFrom(buffer.data(), buffer.size(), &from);
            if (length < 0) {
                // Nothing arrived yet is the normal wait, not worth a line.
                if (read == 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    std::cerr << "recv: " << socket.lastErrorText() << "\n";
                break;
            }
            if (from.toString() != remote) {
                std::cerr << "remote: Invalid message sender\n";
                continue;
            }
            length = check.verify(buffer.data(), length, index);
            if (length < 0) {
                std::cerr << "remote: a datagram from " << remote << " without the room's tag\n";
                continue;
            }
            std::cout << "msg: " << std::string(buffer.data(), static_cast<size_t>(length)) << "\n"
                      << "from: " << from.toString() << "\n";
            return true;
        }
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

bool verify_UDP_hole_punch(int port, std::vector<std::string> remotes, const MatchKey& key,
                           std::string* problem) {
    std::vector<bool> reached(remotes.size(), false);
    // Nothing to reach: no socket either, so a room of one sends nothing at all.
    bool anyRemote = false;
    for (const std::string& remote : remotes)
        anyRemote = anyRemote || !isOwnOrEmpty(remote);
    if (!anyRemote) return true;
    const CheckTag check(key, remotes);
    if (!check.usable(key)) return tell(problem, "the room's match key is unusable");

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
        reached[i] = punch(socket, remotes[i], *address, check, static_cast<uint8_t>(i));
    }
    socket.close();
    for (size_t i = 0; i < remotes.size(); i++)
        if (!reached[i])
            return tell(problem, "player " + std::to_string(i + 1) + " (" + remotes[i] + ") could not be reached");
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
    uint8_t index; // entry in the room's list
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
void receiveFingerprints(udp::Socket& socket, std::vector<PeerFingerprint>& peers, const CheckTag& check) {
    std::array<char, ReceiveBuffer> buffer{};
    udp::Address from;
    int length;
    while ((length = socket.receiveFrom(buffer.data(), buffer.size(), &from)) >= 0) {
        PeerFingerprint* sender = nullptr;
        for (PeerFingerprint& peer : peers)
            if (peer.address == from) sender = &peer;
        if (!sender) continue;
        // Nothing of a datagram is read before its tag is found right.
        length = check.verify(buffer.data(), length, sender->index);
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
        sender->fingerprint = value;
        sender->hasOurs = sender->hasOurs || flag == '1';
    }
}
} // namespace

bool compare_move_fingerprints(int port, const std::vector<std::string>& remotes, uint64_t fingerprint,
                               const MatchKey& key, std::string* problem) {
    const CheckTag check(key, remotes);
    if (!check.usable(key)) return tell(problem, "the room's match key is unusable");
    std::vector<PeerFingerprint> peers;
    for (size_t i = 0; i < remotes.size(); i++) {
        const std::string& remote = remotes[i];
        if (isOwnOrEmpty(remote)) continue;
        const std::optional<udp::Address> address = parseRemote(remote);
        if (!address) {
            std::cerr << "remote: Invalid address " << remote << "\n";
            return tell(problem, "player " + std::to_string(i + 1) + " has no address (" + remote + ")");
        }
        peers.push_back({remote, static_cast<uint8_t>(i), *address, std::nullopt, false});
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
            socket.sendTo(check.signedText(datagram, peer.index), peer.address);
    };
    while (Clock::now() < deadline) {
        sendAll();
        std::this_thread::sleep_for(FingerprintResend);
        receiveFingerprints(socket, peers, check);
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
        std::string why;
        if (!peer.fingerprint)
            why = "no move data check from " + peer.remote;
        else if (*peer.fingerprint != fingerprint)
            why = "the fighters' move data differs from " + peer.remote + "; both games need the same data set";
        if (why.empty()) continue;
        std::cerr << "Online: " << why << "\n";
        if (same) tell(problem, why);
        same = false;
    }
    return same;
}
