/*
 * Checks udp::Address reading and writing dotted IPv4 text, and udp::Socket over the loopback
 * interface. Sockets bind to port 0 on loopback so the system picks a free port, which
 * localAddress reads back, and are then made non-blocking. A receive returns -1 at once when
 * nothing is waiting, so receiveSoon polls until the loopback delivers. The socket tests cover the
 * sender's address, binary payloads, cutting a long datagram to the buffer, the invalid state left
 * by a failed bind, closing, and moving.
 */
#include "net/rollback/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {
const uint32_t Loopback = 0x7F000001;

// Receives on a non-blocking socket, giving the loopback a moment to deliver.
int receiveSoon(udp::Socket& socket, void* buffer, size_t capacity, udp::Address* from) {
    // Up to 200 tries 5 ms apart, about one second, before giving up with -1.
    for (int attempt = 0; attempt < 200; attempt++) {
        const int got = socket.receiveFrom(buffer, capacity, from);
        // Any non-negative count ends the wait, including 0 for an empty datagram.
        if (got >= 0) return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

udp::Socket boundOnLoopback() {
    udp::Socket socket;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; a failure is recorded and the socket is still returned.
    EXPECT_TRUE(socket.bind(udp::Address(Loopback, 0))) << socket.lastErrorText();
    EXPECT_TRUE(socket.setNonBlocking(true)) << socket.lastErrorText();
    return socket;
}

TEST(UdpAddress, ReadsAndWritesDottedText) {
    struct Case {
        const char* text;
        bool good;
        uint32_t host;
    };
    // Each case gives the text, whether it parses, and the host it must yield. The refused ones
    // cover an octet over 255, too few or too many parts, a port suffix, empty text, letters, a
    // trailing space and an overlong repeat.
    const Case cases[] = {
        {"10.0.0.7", true, 0x0A000007},
        {"127.0.0.1", true, Loopback},
        {"255.255.255.255", true, ~0u},
        {"0.0.0.0", true, 0},
        {"256.0.0.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4:80", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
        {"1.2.3.4 ", false, 0},
        {"127.0.0.1.127.0.0.1.127.0.0.1", false, 0},
    };
    for (const Case& c : cases) {
        // Starting from (1, 2) lets a refused case prove that the address was left untouched.
        udp::Address address(1, 2);
        EXPECT_EQ(udp::Address::fromText(c.text, 50000, &address), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(address.host(), c.host) << c.text;
            EXPECT_EQ(address.port(), 50000) << c.text;
            // Printing must give back the same dotted text, joined to the port by a colon.
            EXPECT_EQ(address.toString(), std::string(c.text) + ":50000");
        } else {
            EXPECT_EQ(address, udp::Address(1, 2)) << c.text << " must leave the address alone";
        }
    }
}

TEST(UdpSocket, ExchangesDatagramsOverLoopbackWithTheSendersAddress) {
    // Sets up the platform's socket library before the first socket is made.
    ASSERT_TRUE(udp::initialize());
    udp::Socket a = boundOnLoopback();
    udp::Socket b = boundOnLoopback();
    const udp::Address addressA = a.localAddress();
    const udp::Address addressB = b.localAddress();
    // A nonzero port shows that binding to port 0 picked a real port.
    ASSERT_NE(addressA.port(), 0);

    // The four characters of "ECHO" are sent, without a terminating zero.
    ASSERT_EQ(a.sendTo("ECHO", addressB), 4) << a.lastErrorText();
    char buffer[1024] = {};
    udp::Address from;
    ASSERT_EQ(receiveSoon(b, buffer, sizeof buffer, &from), 4) << b.lastErrorText();
    EXPECT_EQ(std::string(buffer, 4), "ECHO");
    // The reported sender equals a's bound address because both sockets are on loopback.
    EXPECT_EQ(from, addressA);
    EXPECT_EQ(from.toString(), "127.0.0.1:" + std::to_string(addressA.port()));

    // Binary data with zero bytes, back the other way.
    const unsigned char data[] = {0, 1, 0, 255, 7};
    // The pointer-and-size overload sends zero bytes as data rather than stopping at them.
    ASSERT_EQ(b.sendTo(data, sizeof data, addressA), 5);
    ASSERT_EQ(receiveSoon(a, buffer, sizeof buffer, &from), 5);
    EXPECT_EQ(std::memcmp(buffer, data, 5), 0);
    EXPECT_EQ(from, addressB);
}

TEST(UdpSocket, NonBlockingReceiveWithNothingWaitingFailsAtOnce) {
    udp::Socket socket = boundOnLoopback();
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.receiveFrom(buffer, sizeof buffer, nullptr), -1);
    // Returning in under 100 ms shows the receive did not block.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_NE(socket.lastErrorText(), "");
    // A receive with nothing waiting fails but leaves the socket usable, unlike a failed bind.
    EXPECT_TRUE(socket.isValid());
}

TEST(UdpSocket, ALongDatagramIsCutToTheBuffer) {
    udp::Socket a = boundOnLoopback();
    udp::Socket b = boundOnLoopback();
    const std::string big(2000, 'x');
    ASSERT_EQ(a.sendTo(big, b.localAddress()), 2000);
    char buffer[1025];
    // Only 1024 bytes of capacity are passed, so the 'y' in the last byte guards against a write
    // past it.
    std::memset(buffer, 'y', sizeof buffer);
    EXPECT_EQ(receiveSoon(b, buffer, 1024, nullptr), 1024);
    EXPECT_EQ(buffer[1024], 'y') << "wrote past the capacity";
    // The rest of the datagram is gone, not left for the next receive.
    EXPECT_EQ(b.receiveFrom(buffer, 1024, nullptr), -1);
}

TEST(UdpSocket, ABindToAPortInUseLeavesAnInvalidSocketWhoseCallsFail) {
    udp::Socket first = boundOnLoopback();
    udp::Socket second;
    // A newly constructed socket is valid before any bind.
    ASSERT_TRUE(second.isValid());
    // The port is already held by first, so the bind fails, the socket becomes invalid, and every
    // later call on it fails too.
    EXPECT_FALSE(second.bind(first.localAddress()));
    EXPECT_FALSE(second.isValid());
    EXPECT_NE(second.lastErrorText().find("bind"), std::string::npos) << second.lastErrorText();
    EXPECT_EQ(second.sendTo("ECHO", first.localAddress()), -1);
    char buffer[8];
    EXPECT_EQ(second.receiveFrom(buffer, sizeof buffer, nullptr), -1);
    EXPECT_FALSE(second.setNonBlocking(true));
}

TEST(UdpSocket, ClosingFreesThePortForTheNextSocket) {
    udp::Socket first = boundOnLoopback();
    const udp::Address address = first.localAddress();
    first.close();
    EXPECT_FALSE(first.isValid());
    udp::Socket second;
    // Once first is closed, its port can be bound again.
    EXPECT_TRUE(second.bind(address)) << second.lastErrorText();
}

TEST(UdpSocket, MovingHandsTheSocketOver) {
    udp::Socket a = boundOnLoopback();
    const udp::Address address = a.localAddress();
    udp::Socket b = std::move(a);
    // The moved-from socket is left invalid, and b now holds the bound port.
    EXPECT_FALSE(a.isValid());
    EXPECT_TRUE(b.isValid());
    EXPECT_EQ(b.localAddress(), address);
}
} // namespace
