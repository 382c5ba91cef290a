#include "net/net_tools.h"
#include "support/free_port.h"

#include "net/rollback/datagram_tag.h"
#include "net/rollback/udp_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string loopback(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A peer on loopback that starts sending `datagram` to `target` after `delay`, every 200 ms, until
// stopped. "ECHO3" is what a peer that heard us and everyone says; a bare "ECHO" is an older game's.
class EchoPeer {
public:
    EchoPeer(int ownPort, int target, std::chrono::milliseconds delay, std::string datagram = "ECHO3") {
        socket.bind(udp::Address(0x7F000001, static_cast<uint16_t>(ownPort)));
        thread = std::thread([this, target, delay, datagram] {
            const auto start = Clock::now();
            while (!stop) {
                if (Clock::now() - start >= delay)
                    socket.sendTo(datagram, udp::Address(0x7F000001, static_cast<uint16_t>(target)));
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~EchoPeer() {
        stop = true;
        thread.join();
    }
    udp::Socket socket;

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A room of `ports.size()` games on loopback, each running `check` as its slot on a thread of its
// own, started `startsMs[slot]` after the first; -1 never starts (a peer that never appears).
template <class Result>
std::vector<Result>
runRoom(const std::vector<int>& ports, const std::vector<int>& startsMs,
        const std::function<Result(int slot, const std::vector<std::string>& remotes)>& check) {
    std::vector<Result> results(ports.size());
    std::vector<std::thread> threads;
    for (size_t slot = 0; slot < ports.size(); slot++) {
        if (startsMs[slot] < 0) continue;
        std::vector<std::string> remotes;
        for (size_t other = 0; other < ports.size(); other++)
            remotes.push_back(other == slot ? "localhost" : loopback(ports[other]));
        threads.emplace_back([&, slot, remotes] {
            std::this_thread::sleep_for(std::chrono::milliseconds(startsMs[slot]));
            results[slot] = check(static_cast<int>(slot), remotes);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

std::vector<int> freePorts(size_t count) {
    std::vector<int> ports;
    while (ports.size() < count) {
        const int port = freePort(true);
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    return ports;
}

// The system hands out the match port: a game that holds its port never shares it with a second
// game started at the same moment.
TEST(MatchPortTest, TheSystemsPickIsFreeAndNeverTheHeldOne) {
    const int first = pickMatchPort();
    ASSERT_GT(first, 0);
    udp::Socket held;
    ASSERT_TRUE(held.bind(udp::Address::any(static_cast<uint16_t>(first))));
    for (int i = 0; i < 20; i++)
        EXPECT_NE(pickMatchPort(), first);
}

TEST(HolePunchTest, OwnAndEmptySlotsAnswerAtOnceWithoutASocket) {
    const int port = freePort(true);
    // Holding the port ourselves shows the check binds nothing: a bind would fail and print.
    udp::Socket holder;
    ASSERT_TRUE(holder.bind(udp::Address::any(static_cast<uint16_t>(port))));
    for (const std::vector<std::string>& remotes :
         {std::vector<std::string>{"localhost"}, std::vector<std::string>{"localhost", ""},
          std::vector<std::string>{}}) {
        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        EXPECT_TRUE(verify_UDP_hole_punch(port, remotes));
        EXPECT_LT(Clock::now() - start, 400ms);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    holder.setNonBlocking(true);
    char byte;
    EXPECT_EQ(holder.receiveFrom(&byte, 1, nullptr), -1) << "nothing may have been sent";
}

TEST(HolePunchTest, APeerThatStartsTwoSecondsLateIsReached) {
    const std::vector<int> pair = freePorts(2);
    const int port = pair[0], peerPort = pair[1];
    EchoPeer peer(peerPort, port, 2000ms);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(verify_UDP_hole_punch(port, {"localhost", loopback(peerPort)}));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "msg: ECHO3\nfrom: " + loopback(peerPort) + "\n");
    // Two seconds of nothing arriving are the normal wait, with nothing printed for them.
    EXPECT_EQ(err.find("recv: "), std::string::npos) << err;
    // Our own datagrams reached the peer's published address and port.
    peer.socket.setNonBlocking(true);
    char buffer[64];
    udp::Address from;
    EXPECT_EQ(peer.socket.receiveFrom(buffer, sizeof buffer, &from), 25);
    EXPECT_EQ(std::string(buffer, 4), "ECHO");
    EXPECT_EQ(from.port(), port);
}

// The lobby published one port but the peer's datagrams come from another (a translator that
// rewrote it): the address differs, so the peer is never reached, however long it sends.
TEST(HolePunchTest, APeerOnAnotherPortOfTheSameAddressIsNeverReached) {
    const std::vector<int> three = freePorts(3);
    const int port = three[0], published = three[1], actual = three[2];
    EchoPeer peer(actual, port, 0ms, "ECHO");
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_FALSE(verify_UDP_hole_punch(port, {loopback(published), "localhost"}));
    const auto took = Clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 8900ms) << "a peer not heard yet is waited for";
    EXPECT_NE(err.find("remote: Invalid message sender\n"), std::string::npos) << err;
}

TEST(HolePunchTest, AFailedBindGivesFalse) {
    const std::vector<int> pair = freePorts(2);
    const int port = pair[0], peerPort = pair[1];
    udp::Socket holder;
    ASSERT_TRUE(holder.bind(udp::Address::any(static_cast<uint16_t>(port))));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(verify_UDP_hole_punch(port, {loopback(peerPort)}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("bind: ", 0), 0u) << err;
    // Every send fails, so no receive is tried.
    EXPECT_NE(err.find("send_to: "), std::string::npos);
    EXPECT_EQ(err.find("recv: "), std::string::npos);
}

// Remote texts come from the lobby service: anything but four octets and a port in range stays
// unreached, without a datagram sent.
TEST(HolePunchTest, RemoteTextsThatAreNotAddressesStayUnreached) {
    for (const char* text :
         {"10.0.0.7", "1.2.3:5", "256.0.0.1:5", "1.2.3.4:70000", "1.2.3.4:0", "1.2.3.4:5x", "-1.2.3.4:5",
          "1.2.3.4:-5", " 1.2.3.4:5", "+1.2.3.4:5", "a.b.c.d:5", "1.2.3.4.5:6"})
        EXPECT_FALSE(parseRemote(text).has_value()) << text;
    const std::optional<udp::Address> good = parseRemote("10.0.0.7:50000");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->toString(), "10.0.0.7:50000");

    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_FALSE(verify_UDP_hole_punch(freePort(true), {"localhost", "1.2.3:5"}));
    EXPECT_LT(Clock::now() - start, 400ms);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid address 1.2.3:5"), std::string::npos);
}

// Every game of a room runs the check at once, the last up to 2.5 s after the first (each learns
// that the room is full from its own lobby poll): every game hears every other, whichever of them
// it would have handled first, and stops soon after the last one is there.
TEST(HolePunchRoomTest, EveryPeerOfTheRoomReachesEveryOther) {
    struct Case {
        std::vector<int> startsMs;
        bool keyed;
    };
    const Case cases[] = {
        {{0, 0}, false},      {{2500, 0}, true}, {{0, 800, 2500, 1600}, false}, {{2500, 0, 1200, 300}, true},
        {{0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.startsMs) + (c.keyed ? " keyed" : ""));
        const std::vector<int> ports = freePorts(c.startsMs.size());
        MatchKey key;
        if (c.keyed) key.assign(32, 7);
        struct Result {
            bool reached = false;
            std::string problem;
            std::vector<int> roundTrips;
            Clock::time_point end;
        };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto results =
            runRoom<Result>(ports, c.startsMs, [&](int slot, const std::vector<std::string>& remotes) {
                Result r;
                r.reached = verify_UDP_hole_punch(ports[static_cast<size_t>(slot)], remotes, key, &r.problem,
                                                  &r.roundTrips);
                r.end = Clock::now();
                return r;
            });
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Invalid message sender"), std::string::npos) << err;
        Clock::time_point first = results[0].end, last = results[0].end;
        for (size_t slot = 0; slot < results.size(); slot++) {
            const Result& r = results[slot];
            EXPECT_TRUE(r.reached) << "slot " << slot << ": " << r.problem;
            ASSERT_EQ(r.roundTrips.size(), ports.size());
            for (size_t other = 0; other < ports.size(); other++) {
                if (other == slot) {
                    EXPECT_EQ(r.roundTrips[other], -1) << "our own slot has no round trip";
                } else {
                    EXPECT_GE(r.roundTrips[other], 0) << slot << " to " << other;
                    EXPECT_LT(r.roundTrips[other], 150) << slot << " to " << other << " on loopback";
                }
            }
            first = std::min(first, r.end);
            last = std::max(last, r.end);
        }
        // Done once everyone has heard everyone, long before the wait runs out; nobody leaves
        // while another still needs its answers.
        EXPECT_LT(last - first, 1500ms);
    }
}

// One game of the room never starts its check: every other game fails and names it, and still
// reaches the ones that are there.
TEST(HolePunchRoomTest, APeerThatNeverAppearsIsNamed) {
    const std::vector<int> ports = freePorts(4);
    struct Result {
        bool reached = true;
        std::string problem;
        std::vector<int> roundTrips;
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto results =
        runRoom<Result>(ports, {0, 500, -1, 1000}, [&](int slot, const std::vector<std::string>& remotes) {
            Result r;
            r.reached = verify_UDP_hole_punch(ports[static_cast<size_t>(slot)], remotes, {}, &r.problem,
                                              &r.roundTrips);
            return r;
        });
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    for (const size_t slot : {0u, 1u, 3u}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_FALSE(results[slot].reached);
        EXPECT_EQ(results[slot].problem,
                  "could not reach player 3: their network blocks direct play and no relay is available");
        EXPECT_EQ(results[slot].roundTrips[2], -1);
        for (const size_t other : {0u, 1u, 3u}) {
            if (other != slot) {
                EXPECT_GE(results[slot].roundTrips[other], 0) << "to " << other;
            }
        }
    }
}

// Two peers on loopback compare the fingerprints of their move data; each runs the exchange
// the way the game does, one after the other within a few seconds.
TEST(MoveFingerprintTest, PeersAgreeOnlyOnTheSameFingerprint) {
    struct Case {
        uint64_t mine, theirs;
        bool same;
    };
    for (const Case& c : {Case{0x0123456789abcdefull, 0x0123456789abcdefull, true}, Case{1, 2, false}}) {
        const std::vector<int> pair = freePorts(2);
        const int a = pair[0], b = pair[1];
        std::atomic<bool> theirResult{false};
        std::thread peer([&] {
            std::this_thread::sleep_for(700ms);
            theirResult = compare_move_fingerprints(b, {loopback(a), "localhost"}, c.theirs);
        });
        testing::internal::CaptureStderr();
        const bool mine = compare_move_fingerprints(a, {"localhost", loopback(b)}, c.mine);
        peer.join();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(mine, c.same);
        EXPECT_EQ(theirResult.load(), c.same);
        if (!c.same) {
            EXPECT_NE(err.find("move data differs from " + loopback(b)), std::string::npos) << err;
        }
    }
}

// A full room of four: the peers meet whatever order they start in, and one game whose data
// differs fails for everyone, each naming it.
TEST(MoveFingerprintTest, AFullRoomAgreesOnlyWhenEveryFingerprintMatches) {
    for (const bool oneDiffers : {false, true}) {
        SCOPED_TRACE(oneDiffers ? "slot 2 differs" : "all the same");
        const std::vector<int> ports = freePorts(4);
        testing::internal::CaptureStderr();
        const auto results =
            runRoom<int>(ports, {400, 0, 900, 200}, [&](int slot, const std::vector<std::string>& remotes) {
                const uint64_t fingerprint = oneDiffers && slot == 2 ? 8 : 7;
                return compare_move_fingerprints(ports[static_cast<size_t>(slot)], remotes, fingerprint) ? 1
                                                                                                         : 0;
            });
        const std::string err = testing::internal::GetCapturedStderr();
        for (size_t slot = 0; slot < 4; slot++)
            EXPECT_EQ(results[slot], oneDiffers ? 0 : 1) << "slot " << slot;
        if (oneDiffers) {
            EXPECT_NE(err.find("move data differs from " + loopback(ports[2])), std::string::npos) << err;
        }
        EXPECT_EQ(err.find("no move data check"), std::string::npos) << err;
    }
}

TEST(MoveFingerprintTest, ASilentPeerFailsWithinTheWait) {
    const int port = freePort(true);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_FALSE(compare_move_fingerprints(port, {loopback(freePort(true))}, 7));
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no move data check from"), std::string::npos);
}
} // namespace

namespace {
MatchKey roomKey(uint8_t seed) {
    MatchKey key(32);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<uint8_t>(seed + i);
    return key;
}

// Somebody on the peer's address and port before the peer is there (as a forger who fakes the
// peer's address would be) sending `datagram` every 50 ms: what an honest peer sends, without
// the room's key, or with it.
class Impostor {
public:
    Impostor(int ownPort, int target, std::string datagram) {
        socket.bind(udp::Address(0x7F000001, static_cast<uint16_t>(ownPort)));
        thread = std::thread([this, target, datagram] {
            while (!stop) {
                socket.sendTo(datagram, udp::Address(0x7F000001, static_cast<uint16_t>(target)));
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~Impostor() {
        stop = true;
        thread.join();
    }

private:
    udp::Socket socket;
    std::atomic<bool> stop{false};
    std::thread thread;
};
} // namespace

// With the room's key both checks still pass between honest peers, and what an impostor on the
// peer's address sends passes only without one.
TEST(MatchKeyChecksTest, OnlyDatagramsWithTheRoomsTagCount) {
    const MatchKey key = roomKey(1);
    {
        const std::vector<int> pair = freePorts(2);
        const int a = pair[0], b = pair[1];
        std::atomic<bool> theirs{false};
        std::thread peer([&] { theirs = compare_move_fingerprints(b, {loopback(a), "localhost"}, 42, key); });
        testing::internal::CaptureStderr();
        const bool mine = compare_move_fingerprints(a, {"localhost", loopback(b)}, 42, key);
        peer.join();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(mine) << "honest keyed peers agree";
        EXPECT_TRUE(theirs.load());
    }
    {
        const std::vector<int> pair = freePorts(2);
        const int a = pair[0], b = pair[1];
        std::atomic<bool> theirs{false};
        std::thread peer([&] {
            theirs = compare_move_fingerprints(b, {loopback(a), "localhost"}, 42, roomKey(2));
        });
        testing::internal::CaptureStderr();
        EXPECT_FALSE(compare_move_fingerprints(a, {"localhost", loopback(b)}, 42, key))
            << "another room's key";
        peer.join();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(theirs.load());
    }
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a key" : "without a key");
        // Two calls may hand out the same port; the check would then fail to bind its own.
        const std::vector<int> pair = freePorts(2);
        const int port = pair[0], peerPort = pair[1];
        // Our own fingerprint, claimed to be the peer's, with the flag that it has ours.
        Impostor impostor(peerPort, port, "SKFP000000000000002a1");
        testing::internal::CaptureStderr();
        const bool same =
            compare_move_fingerprints(port, {"localhost", loopback(peerPort)}, 42, keyed ? key : MatchKey{});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(same, !keyed);
        if (keyed) {
            EXPECT_NE(err.find("no move data check from"), std::string::npos) << err;
        }
    }
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a key" : "without a key");
        // Two calls may hand out the same port; the check would then fail to bind its own.
        const std::vector<int> pair = freePorts(2);
        const int port = pair[0], peerPort = pair[1];
        Impostor impostor(peerPort, port, "ECHO3");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool reached =
            verify_UDP_hole_punch(port, {"localhost", loopback(peerPort)}, keyed ? key : MatchKey{});
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reached, !keyed);
        if (keyed) {
            EXPECT_NE(err.find("without the room's tag"), std::string::npos) << err;
        }
    }
    {
        // A peer that tags its "ECHO3" with the room's key as entry 1 for entry 0 is reached.
        // Two calls may hand out the same port; the check would then fail to bind its own.
        const std::vector<int> pair = freePorts(2);
        const int port = pair[0], peerPort = pair[1];
        rollback::DatagramTag tag;
        ASSERT_TRUE(tag.setKey(key.data(), key.size(), rollback::DatagramTag::Use::Check));
        uint8_t echo[5 + rollback::DatagramTag::Bytes] = {'E', 'C', 'H', 'O', '3'};
        ASSERT_EQ(tag.sign(echo, 5, sizeof echo, 1, 0), static_cast<int>(sizeof echo));
        Impostor peer(peerPort, port, std::string(reinterpret_cast<const char*>(echo), sizeof echo));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(verify_UDP_hole_punch(port, {"localhost", loopback(peerPort)}, key));
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "msg: ECHO3\nfrom: " + loopback(peerPort) + "\n");
    }
}

// A router may show the lobby one port and use another towards us. A peer whose datagrams come
// from where nobody published is still reached there when the room's tag proves who it is, or on
// an address the lobby passed on; without a key such a datagram is a stranger's.
TEST(HolePunchRoomTest, APeerIsReachedWhereItsDatagramsComeFromWhenItsTagProvesIt) {
    struct Case {
        const char* name;
        bool keyed;
        bool candidateIsTrue; // the lobby passed the peer's true address on as a candidate
        bool reached;
    };
    const Case cases[] = {
        {"keyed, learned from its datagrams", true, false, true},
        {"keyed, on a candidate", true, true, true},
        {"without a key", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> ports = freePorts(3);
        const int ours = ports[0], theirs = ports[1], shown = ports[2]; // nothing listens on `shown`
        const MatchKey key = c.keyed ? roomKey(3) : MatchKey{};
        std::vector<std::vector<std::string>> candidates(2);
        if (c.candidateIsTrue) candidates[1] = {"not an address", loopback(theirs)};
        std::atomic<bool> peerReached{false};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::thread peer([&] {
            peerReached = verify_UDP_hole_punch(theirs, {loopback(ours), "localhost"}, key);
        });
        std::string problem;
        std::vector<std::string> reached;
        const bool mine =
            reachRoom(ours, {"localhost", loopback(shown)}, candidates, key, &problem, nullptr, &reached);
        peer.join();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(mine, c.reached) << problem;
        EXPECT_EQ(peerReached.load(), c.reached);
        EXPECT_EQ(reached, (std::vector<std::string>{"localhost", c.reached ? loopback(theirs) : ""}));
    }
    // The peer never comes; a stranger sends what it would, without the room's tag, from a port
    // nobody published.
    const std::vector<int> ports = freePorts(3);
    Impostor impostor(ports[1], ports[0], "ECHO3");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_FALSE(reachRoom(ports[0], {"localhost", loopback(ports[2])}, {}, roomKey(4)));
    EXPECT_LT(Clock::now() - start, 11s);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid message sender"), std::string::npos);
}
