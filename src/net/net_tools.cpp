#include "net/net_tools.h"

#include "net/rollback/datagram_tag.h"
#include "net/rollback/udp_socket.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string_view>

namespace {
constexpr int ReceiveBuffer = 1024;
// Datagrams read per wake-up at most, so that a flood cannot hold a check past its deadline.
constexpr int ReadsPerWake = 256;
// Addresses tried per peer: its published one and what the lobby passed on besides.
constexpr size_t MaxAddressesPerPeer = 6;

using rollback::DatagramTag;
using Clock = std::chrono::steady_clock;

// The tag of the checks' datagrams: with a key, the entries of the sender and the receiver in the
// room's list; without one, none.
struct CheckTag {
    DatagramTag tag;
    uint8_t own = DatagramTag::AnyPlayer;

    CheckTag(const MatchKey& key, const std::vector<std::string>& remotes) {
        if (key.empty()) return;
        if (!tag.setKey(key.data(), key.size(), DatagramTag::Use::Check))
            std::cerr << "Online: the room's match key is unusable\n";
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
    // Only a keyed check can tell who sent a datagram from an address nobody published.
    bool provesSender() const { return tag.active(); }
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
    if (!socket.isValid()) std::cerr << "bind: " << socket.lastErrorText() << "\n";
    return socket;
}

uint32_t clockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// `digits` hex digits (lower case, as we write them) at the start of `text`.
bool readHex(std::string_view text, size_t digits, uint64_t* out) {
    if (text.size() < digits) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < digits; i++) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    *out = value;
    return true;
}

// What every datagram of both checks says besides its content, as one digit '0' to '3'.
enum Flags : uint8_t {
    HasYours = 1, // the sender has what it waits for from the receiver
    Done = 2,     // the sender has it from every peer, and every peer has the sender's
};

bool readFlags(char digit, uint8_t* flags) {
    if (digit < '0' || digit > '3') return false;
    *flags = static_cast<uint8_t>(digit - '0');
    return true;
}

// A remote of the room as both checks see it.
struct RoomPeer {
    std::string remote;
    uint8_t index = 0; // entry in the room's list
    // Every address the peer may be reached on, the published one first.
    std::vector<udp::Address> addresses;
    // Where its datagrams came from: once known, the one address it is sent to, since that is
    // the way back through whatever its router did to them.
    std::optional<udp::Address> reached;
    bool have = false;    // what this check waits for from the peer has arrived
    bool hasOurs = false; // the peer says it has ours
    bool done = false;    // the peer says it is done with everyone
    bool sendFailed = false;
    bool tagWarned = false;
    // The reachability check's round trips: the peer's last stamp, when it arrived, and samples.
    uint32_t theirStamp = 0;
    Clock::time_point theirStampAt;
    bool hasStamp = false;
    std::vector<int> roundTrips;
    // The move data check's answer.
    std::optional<uint64_t> fingerprint;
};

// The remotes of `remotes` that are other peers; false (with the problem told) for a text that is
// no address.
bool roomPeers(const std::vector<std::string>& remotes, std::vector<RoomPeer>* peers, std::string* problem) {
    for (size_t i = 0; i < remotes.size(); i++) {
        if (isOwnOrEmpty(remotes[i])) continue;
        const std::optional<udp::Address> address = parseRemote(remotes[i]);
        if (!address) {
            std::cerr << "remote: Invalid address " << remotes[i] << "\n";
            return tell(problem,
                        "player " + std::to_string(i + 1) + " (" + remotes[i] + ") has no usable address");
        }
        RoomPeer peer;
        peer.remote = remotes[i];
        peer.index = static_cast<uint8_t>(i);
        peer.addresses.push_back(*address);
        peers->push_back(std::move(peer));
    }
    return true;
}

// How long a check talks. Peers learn that their room is full from their own lobby polls, up to
// about 2.5 s apart, so the wait leaves the last of them several seconds with the first.
struct Timing {
    Clock::duration wait;
    // Once this peer is done it goes on answering a while, so that a peer that missed our last
    // word still gets it; it stops early when every peer says it is done too.
    Clock::duration linger;
    Clock::duration resend;
};
constexpr Timing ReachTiming{std::chrono::seconds(9), std::chrono::seconds(1),
                             std::chrono::milliseconds(100)};
constexpr Timing FingerprintTiming{std::chrono::seconds(6), std::chrono::seconds(1),
                                   std::chrono::milliseconds(100)};

// One check's conversation with every peer of the room at once: every resend interval each peer
// gets `datagram`, and whatever any peer sends is taken whenever it arrives, so that no peer's
// datagram is lost to another's turn and nobody stops answering while someone still waits.
class RoomTalk {
public:
    // What to send a peer with these flags; what a peer's datagram (tag checked and cut off)
    // says: true when it told something new, so that the answer goes out at once.
    using Say = std::function<std::string(const RoomPeer&, uint8_t flags)>;
    using Take = std::function<bool(RoomPeer&, std::string_view)>;

    RoomTalk(udp::Socket& socket, std::vector<RoomPeer>& peers, const CheckTag& check)
        : socket_(socket), peers_(peers), check_(check) {}

    void run(const Timing& timing, const Say& say, const Take& take) {
        const Clock::time_point deadline = Clock::now() + timing.wait;
        std::optional<Clock::time_point> lingerUntil;
        Clock::time_point nextSend = Clock::now();
        for (Clock::time_point now = nextSend; now < deadline; now = Clock::now()) {
            if (now >= nextSend) {
                sendAll(say);
                nextSend = now + timing.resend;
                // Without a bound socket nothing can arrive.
                if (!socket_.isValid()) return;
            }
            const auto untilSend = std::chrono::duration_cast<std::chrono::milliseconds>(nextSend - now);
            if (socket_.waitReadable(static_cast<int>(untilSend.count()) + 1) && receiveAll(take))
                nextSend = Clock::now();
            if (!done()) continue;
            if (!lingerUntil) lingerUntil = Clock::now() + timing.linger;
            const bool everyoneDone =
                std::all_of(peers_.begin(), peers_.end(), [](const RoomPeer& peer) { return peer.done; });
            if (everyoneDone || Clock::now() >= *lingerUntil) break;
        }
        // The last word: a peer still waiting for our flags gets them.
        sendAll(say);
    }

private:
    udp::Socket& socket_;
    std::vector<RoomPeer>& peers_;
    const CheckTag& check_;
    bool strangerWarned_ = false;

    bool done() const {
        return std::all_of(peers_.begin(), peers_.end(),
                           [](const RoomPeer& peer) { return peer.have && peer.hasOurs; });
    }

    void sendAll(const Say& say) {
        const bool finished = done();
        for (RoomPeer& peer : peers_) {
            const uint8_t flags = static_cast<uint8_t>((peer.have ? HasYours : 0) | (finished ? Done : 0));
            const std::string datagram = check_.signedText(say(peer, flags), peer.index);
            // Every address at once until one answered: no address waits for another's time-out.
            bool sent = false;
            if (peer.reached)
                sent = socket_.sendTo(datagram, *peer.reached) >= 0;
            else
                for (const udp::Address& address : peer.addresses)
                    sent = socket_.sendTo(datagram, address) >= 0 || sent;
            if (sent) continue;
            // One line per peer: a socket that cannot send fails the same way every time.
            if (!peer.sendFailed) std::cerr << "send_to: " << socket_.lastErrorText() << "\n";
            peer.sendFailed = true;
        }
    }

    bool receiveAll(const Take& take) {
        bool news = false;
        std::array<char, ReceiveBuffer> buffer{};
        udp::Address from;
        for (int read = 0; read < ReadsPerWake; read++) {
            int length = socket_.receiveFrom(buffer.data(), buffer.size(), &from);
            if (length < 0) {
                // Nothing waiting is the normal end, not worth a line.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    std::cerr << "recv: " << socket_.lastErrorText() << "\n";
                break;
            }
            auto sender = std::find_if(peers_.begin(), peers_.end(), [&](const RoomPeer& peer) {
                return peer.reached ? *peer.reached == from
                                    : std::find(peer.addresses.begin(), peer.addresses.end(), from) !=
                                          peer.addresses.end();
            });
            int verified = -1;
            if (sender != peers_.end()) {
                // Nothing of a datagram is read before its tag is found right.
                verified = check_.verify(buffer.data(), length, sender->index);
                if (verified < 0) {
                    if (!sender->tagWarned)
                        std::cerr << "remote: a datagram from " << sender->remote
                                  << " without the room's tag\n";
                    sender->tagWarned = true;
                    continue;
                }
            } else if (check_.provesSender()) {
                // A router may have given the peer another port for us than the one it showed
                // the lobby: the room's tag, bound to the sender's place, says who it is.
                sender = std::find_if(peers_.begin(), peers_.end(), [&](const RoomPeer& peer) {
                    return !peer.reached && check_.verify(buffer.data(), length, peer.index) >= 0;
                });
                if (sender != peers_.end()) verified = check_.verify(buffer.data(), length, sender->index);
            }
            if (sender == peers_.end() || verified < 0) {
                if (!strangerWarned_) std::cerr << "remote: Invalid message sender\n";
                strangerWarned_ = true;
                continue;
            }
            if (!sender->reached) sender->reached = from;
            news = take(*sender, std::string_view(buffer.data(), static_cast<size_t>(verified))) || news;
        }
        return news;
    }
};

// "ECHO", the flags, then in hex our clock's stamp (8 digits), the last stamp heard from the
// receiver (8) and how many ms ago it arrived (4, ffff before any): the receiver's round trip is
// the age of its own stamp less the time we held it. A bare "ECHO" is an older game's.
constexpr size_t EchoLength = 4 + 1 + 8 + 8 + 4;
constexpr uint32_t NoStamp = 0xFFFF;
constexpr size_t RoundTripSamples = 64;

std::string echoDatagram(const RoomPeer& peer, uint8_t flags) {
    uint32_t held = NoStamp;
    if (peer.hasStamp) {
        const auto age =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - peer.theirStampAt);
        held = static_cast<uint32_t>(std::min<int64_t>(age.count(), NoStamp - 1));
    }
    char text[EchoLength + 1];
    std::snprintf(text, sizeof text, "ECHO%c%08" PRIx32 "%08" PRIx32 "%04" PRIx32, '0' + flags, clockMs(),
                  peer.hasStamp ? peer.theirStamp : 0, held);
    return std::string(text, EchoLength);
}

bool takeEcho(RoomPeer& peer, std::string_view text) {
    const bool had = peer.have, hadOurs = peer.hasOurs, wasDone = peer.done;
    if (!peer.have)
        std::cout << "msg: " << text << "\n"
                  << "from: " << peer.remote << "\n";
    peer.have = true;
    uint8_t flags = 0;
    if (text.substr(0, 4) != "ECHO") {
        // A peer already past this check (comparing move data, or playing) got there only after
        // hearing every peer, us included.
        peer.hasOurs = peer.done = true;
    } else if ((text.size() == 5 || text.size() == EchoLength) && readFlags(text[4], &flags)) {
        peer.hasOurs = peer.hasOurs || flags != 0; // a peer done with everyone has ours too
        peer.done = peer.done || (flags & Done) != 0;
        uint64_t stamp = 0, echo = 0, held = 0;
        if (text.size() == EchoLength && readHex(text.substr(5), 8, &stamp) &&
            readHex(text.substr(13), 8, &echo) && readHex(text.substr(21), 4, &held)) {
            peer.theirStamp = static_cast<uint32_t>(stamp);
            peer.theirStampAt = Clock::now();
            peer.hasStamp = true;
            const uint32_t roundTrip = clockMs() - static_cast<uint32_t>(echo) - static_cast<uint32_t>(held);
            if (held != NoStamp && roundTrip < 10000 && peer.roundTrips.size() < RoundTripSamples)
                peer.roundTrips.push_back(static_cast<int>(roundTrip));
        }
    }
    return !had || peer.hasOurs != hadOurs || peer.done != wasDone;
}

int medianRoundTrip(std::vector<int> samples) {
    if (samples.empty()) return -1;
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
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
                           std::string* problem, std::vector<int>* roundTripsMs) {
    return reachRoom(port, remotes, {}, key, problem, roundTripsMs, nullptr);
}

bool reachRoom(int port, const std::vector<std::string>& remotes,
               const std::vector<std::vector<std::string>>& candidates, const MatchKey& key,
               std::string* problem, std::vector<int>* roundTripsMs, std::vector<std::string>* reached) {
    if (reached) {
        *reached = remotes;
        for (std::string& entry : *reached)
            if (!isOwnOrEmpty(entry)) entry.clear();
    }
    if (roundTripsMs) roundTripsMs->assign(remotes.size(), -1);
    // Nothing to reach: no socket either, so a room of one sends nothing at all.
    if (std::all_of(remotes.begin(), remotes.end(), isOwnOrEmpty)) return true;
    const CheckTag check(key, remotes);
    if (!check.usable(key)) return tell(problem, "the room's match key is unusable");
    std::vector<RoomPeer> peers;
    // A remote text that is not an address is never sent anything: it stays unreached.
    for (size_t i = 0; i < remotes.size(); i++) {
        if (isOwnOrEmpty(remotes[i]) || parseRemote(remotes[i])) continue;
        std::cerr << "remote: Invalid address " << remotes[i] << "\n";
        return tell(problem,
                    "player " + std::to_string(i + 1) + " (" + remotes[i] + ") could not be reached");
    }
    roomPeers(remotes, &peers, problem);
    // Other addresses only where a keyed check can tell the peer's datagrams from a stranger's;
    // a text that is no address is passed over.
    for (RoomPeer& peer : peers)
        if (peer.index < candidates.size() && !key.empty())
            for (const std::string& other : candidates[peer.index])
                if (const std::optional<udp::Address> address = parseRemote(other);
                    address &&
                    std::find(peer.addresses.begin(), peer.addresses.end(), *address) ==
                        peer.addresses.end() &&
                    peer.addresses.size() < MaxAddressesPerPeer)
                    peer.addresses.push_back(*address);

    udp::Socket socket = openMatchSocket(port);
    RoomTalk(socket, peers, check).run(ReachTiming, echoDatagram, takeEcho);
    socket.close();
    for (const RoomPeer& peer : peers) {
        if (roundTripsMs) (*roundTripsMs)[peer.index] = medianRoundTrip(peer.roundTrips);
        if (reached && peer.reached) (*reached)[peer.index] = peer.reached->toString();
    }
    // Every address was tried at once for the whole wait: what is left between us is a router
    // that lets nothing in, and only a relay gets past that.
    for (const RoomPeer& peer : peers)
        if (!peer.have) {
            std::cerr << "remote: nothing came from player " << peer.index + 1 << " on "
                      << peer.addresses.size() << " address(es), " << peer.remote << " first\n";
            return tell(problem, "could not reach player " + std::to_string(peer.index + 1) +
                                     ": their network blocks direct play and no relay is available");
        }
    return true;
}

namespace {
// "SKFP", sixteen hex digits of the fingerprint, then the flags.
constexpr char FingerprintTag[] = "SKFP";
constexpr size_t FingerprintLength = 4 + 16 + 1;

std::string fingerprintDatagram(uint64_t fingerprint, uint8_t flags) {
    char text[FingerprintLength + 1];
    std::snprintf(text, sizeof text, "%s%016" PRIx64 "%c", FingerprintTag, fingerprint, '0' + flags);
    return std::string(text, FingerprintLength);
}

// Only well-formed answers count. Late "ECHO"s of a peer still checking reachability land here
// too (ours tell it we are past that check) and are dropped, as is a session already started.
bool takeFingerprint(RoomPeer& peer, std::string_view text) {
    uint64_t value = 0;
    uint8_t flags = 0;
    if (text.size() != FingerprintLength || text.substr(0, 4) != FingerprintTag ||
        !readHex(text.substr(4), 16, &value) || !readFlags(text[FingerprintLength - 1], &flags))
        return false;
    const bool had = peer.have, hadOurs = peer.hasOurs, wasDone = peer.done;
    peer.fingerprint = value;
    peer.have = true;
    peer.hasOurs = peer.hasOurs || flags != 0; // a peer done with everyone has ours too
    peer.done = peer.done || (flags & Done) != 0;
    return !had || peer.hasOurs != hadOurs || peer.done != wasDone;
}
} // namespace

bool compare_move_fingerprints(int port, const std::vector<std::string>& remotes, uint64_t fingerprint,
                               const MatchKey& key, std::string* problem) {
    const CheckTag check(key, remotes);
    if (!check.usable(key)) return tell(problem, "the room's match key is unusable");
    std::vector<RoomPeer> peers;
    if (!roomPeers(remotes, &peers, problem)) return false;
    if (peers.empty()) return true;

    udp::Socket socket = openMatchSocket(port);
    RoomTalk(socket, peers, check)
        .run(
            FingerprintTiming,
            [&](const RoomPeer&, uint8_t flags) { return fingerprintDatagram(fingerprint, flags); },
            takeFingerprint);
    socket.close();

    bool same = true;
    for (const RoomPeer& peer : peers) {
        std::string why;
        if (!peer.fingerprint)
            why = "no move data check from " + peer.remote;
        else if (*peer.fingerprint != fingerprint)
            why =
                "the fighters' move data differs from " + peer.remote + "; both games need the same data set";
        if (why.empty()) continue;
        std::cerr << "Online: " << why << "\n";
        if (same) tell(problem, why);
        same = false;
    }
    return same;
}
