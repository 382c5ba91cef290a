// The simulated internet itself: each kind of home router maps and filters the way the traversal
// tests assume, and homes behind one router reach each other only on their own addresses.

#include "nat/sim_internet.h"
#include "nat/stun_responder.h"
#include "net/reflexive_address.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using nat::Router;

namespace {
udp::Address at(const std::string& host, uint16_t port) {
    udp::Address address;
    udp::Address::fromText(host, port, &address);
    return address;
}

udp::Socket boundSocket(uint16_t port, const std::string& host = "0.0.0.0") {
    udp::Socket socket;
    socket.bind(at(host, port));
    socket.setNonBlocking(true);
    return socket;
}

// What arrived on `socket` within `waitMs`, as "port:text" lines of the senders.
std::string heard(udp::Socket& socket, int waitMs) {
    std::string lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
        if (!socket.waitReadable(20)) continue;
        char buffer[64];
        udp::Address from;
        const int length = socket.receiveFrom(buffer, sizeof buffer, &from);
        if (length > 0)
            lines +=
                std::to_string(from.port()) + ":" + std::string(buffer, static_cast<size_t>(length)) + " ";
    }
    return lines;
}

// Answers a datagram to port 9000 from 9000 ("same") and from 9001 ("other").
std::string echoBothWays(std::chrono::milliseconds limit) {
    // On the server address: a reply from the public namespace's link address is a stranger too.
    udp::Socket same = boundSocket(9000, "203.0.113.1"), other = boundSocket(9001, "203.0.113.1");
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
        if (!same.waitReadable(20)) continue;
        char buffer[64];
        udp::Address from;
        if (same.receiveFrom(buffer, sizeof buffer, &from) <= 0) continue;
        same.sendTo(std::string_view("same"), from);
        other.sendTo(std::string_view("other"), from);
        seen += from.toString() + " ";
    }
    return seen;
}

class SimInternetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = nat::SimInternet::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
};
} // namespace

TEST_F(SimInternetTest, EachRouterMapsAndFiltersAsItsKindDoes) {
    struct Case {
        Router kind;
        bool outsideAddress;  // the servers see the router's address, not the host's
        bool portKept;        // the servers see the host's own port
        bool samePortForBoth; // two destinations see one port
        bool strangerGetsIn;  // a reply from another port than the one written to arrives
    };
    const Case cases[] = {
        {Router::None, false, true, true, true},
        {Router::Keep, true, true, true, false},
        {Router::NewPort, true, false, true, false},
        {Router::Symmetric, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nat::routerName(c.kind));
        nat::SimInternet net;
        const nat::Host home = net.addHome(c.kind);
        ASSERT_TRUE(net.ok()) << net.problem();
        nat::Child stun = net.spawn(net.servers(), [] {
            return nat::serveStun("203.0.113.1", {3478, 3479}, 3s);
        });
        nat::Child echo = net.spawn(net.servers(), [] { return echoBothWays(3s); });
        nat::Child probe = net.spawn(home, [] {
            udp::Socket socket = boundSocket(5000);
            std::ostringstream out;
            for (const uint16_t port : {3478, 3479}) {
                const auto seen = reflexive::discover(socket, at("203.0.113.1", port), 8, 200);
                out << (seen ? seen->toString() : "none") << " ";
            }
            socket.sendTo(std::string_view("hello"), at("203.0.113.1", 9000));
            out << heard(socket, 500);
            return out.str();
        });
        std::istringstream answer(probe.collect(10s));
        std::string first, second, replies;
        answer >> first >> second;
        std::getline(answer, replies);
        const std::string expectedHost = c.outsideAddress ? home.outside : home.address;
        ASSERT_EQ(first.substr(0, first.find(':')), expectedHost) << first;
        EXPECT_EQ(second.substr(0, second.find(':')), expectedHost) << second;
        EXPECT_EQ(first == expectedHost + ":5000", c.portKept) << first;
        EXPECT_EQ(first == second, c.samePortForBoth) << first << " " << second;
        EXPECT_NE(replies.find("9000:same"), std::string::npos)
            << replies << " echo saw " << echo.collect(5s);
        EXPECT_EQ(replies.find("9001:other") != std::string::npos, c.strangerGetsIn) << replies;
    }
}

TEST_F(SimInternetTest, NeighboursMeetOnTheirOwnAddressesButNotThroughTheRouter) {
    for (const Router kind : {Router::Keep, Router::NewPort, Router::Symmetric}) {
        SCOPED_TRACE(nat::routerName(kind));
        nat::SimInternet net;
        const nat::Host first = net.addHome(kind);
        const nat::Host second = net.addNeighbour(first);
        ASSERT_TRUE(net.ok()) << net.problem();
        EXPECT_EQ(first.outside, second.outside);
        nat::Child stun = net.spawn(net.servers(), [] { return nat::serveStun("203.0.113.1", {3478}, 3s); });
        // The second home learns its outside address first, so the router holds a mapping for it.
        nat::Child listener = net.spawn(second, [] {
            udp::Socket socket = boundSocket(5000);
            const auto seen = reflexive::discover(socket, at("203.0.113.1", 3478), 8, 200);
            return (seen ? seen->toString() : "none") + " " + heard(socket, 1500);
        });
        std::this_thread::sleep_for(500ms);
        nat::Child sender = net.spawn(first, [second] {
            udp::Socket socket = boundSocket(5000);
            socket.sendTo(std::string_view("direct"), at(second.address, 5000));
            // Outside port 5000 (keep) or the second home's fixed one: neither loops back in.
            for (const uint16_t port : {5000, 41001})
                socket.sendTo(std::string_view("hairpin"), at(second.outside, port));
            return std::string();
        });
        sender.collect(5s);
        const std::string got = listener.collect(5s);
        EXPECT_NE(got.find("5000:direct"), std::string::npos) << got;
        EXPECT_EQ(got.find("hairpin"), std::string::npos) << got;
    }
}
