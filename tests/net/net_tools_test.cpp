#include "net/net_tools.h"
#include "support/free_port.h"

#include "net/rollback/datagram_tag.h"
#include "net/rollback/udp_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string loopback(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A peer on loopback that starts sending "ECHO" to `target` after `delay`, every 200 ms, until
// stopped.
class EchoPeer {
public:
    EchoPeer(int ownPort, int target, std::chrono::milliseconds delay) {
        socket.bind(udp::Address(0x7F000001, static_cast<uint16_t>(ownPort)));
        thread = std::thread([this, target, delay] {
            const auto start = Clock::now();
            while (!stop) {
                if (Clock::now() - start >= delay)
                    socket.sendTo("ECHO", udp::Address(0x7F000001, static_cast<uint16_t>(target)));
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
    const int port = freePort(true), peerPort = freePort(true);
    EchoPeer peer(peerPort, port, 2000ms);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(verify_UDP_hole_punch(port, {"localhost", loopback(peerPort)}));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "msg: ECHO\nfrom: " + loopback(peerPort) + "\n");
    // Two seconds of nothing arriving are the normal wait, with nothing printed for them.
    EXPECT_EQ(err.find("recv: "), std::string::npos) << err;
    // Our own datagrams reached the peer's published address and port.
    peer.socket.setNonBlocking(true);
    char buffer[16];
    udp::Address from;
    EXPECT_EQ(peer.socket.receiveFrom(buffer, sizeof buffer, &from), 4);
    EXPECT_EQ(std::string(buffer, 4), "ECHO");
    EXPECT_EQ(from.port(), port);
}

// The lobby published one port but the peer's datagrams come from another (a translator that
// rewrote it): the text differs, so the peer is never reached, after ten attempts.
TEST(HolePunchTest, APeerOnAnotherPortOfTheSameAddressIsNeverReached) {
    const int port = freePort(true), published = freePort(true), actual = freePort(true);
    EchoPeer peer(actual, port, 0ms);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_FALSE(verify_UDP_hole_punch(port, {loopback(published), "localhost"}));
    const auto took = Clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 4900ms);
    EXPECT_NE(err.find("remote: Invalid message sender\n"), std::string::npos) << err;
}

TEST(HolePunchTest, AFailedBindGivesFalse) {
    const int port = freePort(true), peerPort = freePort(true);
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

// Two peers on loopback compare the fingerprints of their move data; each runs the exchange
// the way the game does, one after the other within a few seconds.
TEST(MoveFingerprintTest, PeersAgreeOnlyOnTheSameFingerprint) {
    struct Case {
        uint64_t mine, theirs;
        bool same;
    };
    for (const Case& c : {Case{0x0123456789abcdefull, 0x0123456789abcdefull, true}, Case{1, 2, false}}) {
        const int a = freePort(true), b = freePort(true);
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
        const int a = freePort(), b = freePort();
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
        const int a = freePort(), b = freePort();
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
        const int port = freePort(), peerPort = freePort();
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
        const int port = freePort(), peerPort = freePort();
        Impostor impostor(peerPort, port, "ECHO");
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
        // A peer that tags its "ECHO" with the room's key as entry 1 for entry 0 is reached.
        const int port = freePort(), peerPort = freePort();
        rollback::DatagramTag tag;
        ASSERT_TRUE(tag.setKey(key.data(), key.size(), rollback::DatagramTag::Use::Check));
        uint8_t echo[4 + rollback::DatagramTag::Bytes] = {'E', 'C', 'H', 'O'};
        ASSERT_EQ(tag.sign(echo, 4, sizeof echo, 1, 0), static_cast<int>(sizeof echo));
        Impostor peer(peerPort, port, std::string(reinterpret_cast<const char*>(echo), sizeof echo));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(verify_UDP_hole_punch(port, {"localhost", loopback(peerPort)}, key));
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "msg: ECHO\nfrom: " + loopback(peerPort) + "\n");
    }
}
