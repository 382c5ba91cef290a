/*
 * Tests a TURN client both against a relay process on loopback and against a scripted server whose
 * answers the test writes itself. Endpoint couples a nonblocking UDP socket with a client: pump
 * drains the socket, hands each datagram to handle, keeps relayed payloads apart from plain ones,
 * then calls service so retries and renewals run, with clockShift moving only the client's clock
 * forward. pumpUntil repeats pumping the given endpoints until a condition holds or two seconds
 * pass, and allocated starts an allocation and waits until it is answered either way.
 * ScriptedServer instead records every sent datagram and feeds answers straight into handle, so no
 * socket or real time is involved.
 */
#include "net/rollback/udp_socket.h"
#include "net/turn_client.h"
#include "support/turn_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The test's sockets bind to this address and reach the relay at it.
constexpr uint32_t Loopback = 0x7F000001;

// Converts a socket address into the codec's address type so it can be compared with what the
// client reports.
stun::Address addressOf(const udp::Address& a) {
    return {a.host(), a.port()};
}

// One player's socket and the client on it, pumped as the game's loop would.
struct Endpoint {
    // Bound to an ephemeral loopback port and nonblocking, so pump's receive loop ends as soon as
    // nothing is waiting.
    udp::Socket socket;
    // Held by pointer so it can be dropped or replaced while the socket stays, as the closing test
    // needs.
    std::unique_ptr<turn::Client> client;
    struct Received {
        stun::Address from;
        std::vector<uint8_t> bytes;
        // True when the client unwrapped the payload from the relay's framing, false for plain UDP
        // that arrived directly.
        bool relayed;
    };
    std::vector<Received> received;
    turn::Millis clockShift = 0; // added to the real clock: renewals without waiting minutes

    Endpoint() {
        socket.bind(udp::Address(Loopback, 0));
        socket.setNonBlocking(true);
    }
    explicit Endpoint(const turn::Credentials& credentials) : Endpoint() { attach(credentials); }

    // The send callback captures this, so an Endpoint must stay at its address while its client
    // lives; it reports success only when the whole datagram went out. The server address is
    // copied into the lambda, so the credentials need not outlive the call.
    void attach(const turn::Credentials& credentials) {
        client = std::make_unique<turn::Client>(
            credentials, [this, server = credentials.server](const uint8_t* d, size_t n) {
                return socket.sendTo(d, n, udp::Address(server.ip, server.port)) == static_cast<int>(n);
            });
    }
    turn::Millis now() const { return turn::steadyNow() + clockShift; }
    stun::Address local() const { return addressOf(socket.localAddress()); }

    // Drains every waiting datagram: those handle claims belong to the server and yield a payload
    // only when a Delivery comes back; everything else is kept as plain UDP. service runs once
    // after the drain, so timers act on the latest answers.
    void pump() {
        uint8_t buffer[2048];
        udp::Address from;
        // A negative result from receiveFrom ends the drain.
        for (int length; (length = socket.receiveFrom(buffer, sizeof buffer, &from)) >= 0;) {
            std::optional<turn::Client::Delivery> delivery;
            if (client &&
                client->handle(addressOf(from), buffer, static_cast<size_t>(length), now(), &delivery)) {
                if (delivery)
                    received.push_back(
                        {delivery->peer, {delivery->data, delivery->data + delivery->length}, true});
            } else {
                received.push_back({addressOf(from), {buffer, buffer + length}, false});
            }
        }
        if (client) client->service(now());
    }
};

// Pumps every endpoint until `done` or two seconds have passed.
::testing::AssertionResult pumpUntil(std::vector<Endpoint*> endpoints, const std::function<bool()>& done,
                                     const char* what) {
    // A fixed two-second budget; a test that expects nothing to arrive relies on this timeout and
    // so takes the full two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        for (Endpoint* e : endpoints)
            e->pump();
        if (done()) return ::testing::AssertionSuccess();
        // A short sleep keeps the loop from spinning while the relay's answers travel.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionFailure() << "timed out waiting for " << what;
}

::testing::AssertionResult allocated(Endpoint& e) {
    // Success only means the allocation was answered, Ready or Failed; callers check which state
    // they got.
    e.client->allocate(e.now());
    return pumpUntil(
        {&e}, [&] { return e.client->state() != turn::Client::State::Allocating; }, "an answer");
}

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// One relay process is shared by all tests of the suite, started before the first and deleted
// after the last.
class TurnClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TurnProcess(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A relay that did not start fails each test at once instead of letting every exchange
        // time out.
        ASSERT_TRUE(server->running()) << "is coturn installed? (tools/debian-packages.txt)";
    }
    static TurnProcess* server;
};
TurnProcess* TurnClientTest::server = nullptr;

TEST_F(TurnClientTest, BindingAnswersWithTheAskingSocketsAddress) {
    Endpoint e;
    const auto tx = stun::Transaction::random();
    const auto request = stun::bindingRequest(tx);
    // A bare binding request sent straight to the relay's port; the endpoint has no client, so
    // pump records the answer as plain UDP.
    ASSERT_EQ(e.socket.sendTo(request.data(), request.size(), udp::Address(Loopback, server->port())),
              static_cast<int>(request.size()));
    ASSERT_TRUE(pumpUntil(
        {&e}, [&] { return !e.received.empty(); }, "the binding answer"));
    const auto& answer = e.received.front().bytes;
    // The relay answers with the address it saw the request come from, which here is the socket's
    // own local address.
    EXPECT_EQ(stun::mappedAddress(answer.data(), answer.size(), tx), e.local());
}

TEST_F(TurnClientTest, AllocationNeedsCredentialsTheSecretSigned) {
    const auto good = server->credentials("alice");
    const struct {
        const char* what;
        turn::Credentials credentials;
        bool ready;
    } cases[] = {
        {"issued credentials", good, true},
        {"another password",
         {good.server, good.username, sharedSecretPassword("not the secret", good.username)},
         false},
        {"a username the password was not made for",
         {good.server, good.username + "x", good.password},
         false},
        {"expired an hour ago", server->credentials("alice", -3600), false},
    };
    // A fresh endpoint per case, so a refused attempt leaves nothing behind for the next.
    for (const auto& c : cases) {
        Endpoint e(c.credentials);
        ASSERT_TRUE(allocated(e)) << c.what;
        // Every refused case must end Failed with the server's 401 in the error text and no
        // relayed address.
        if (!c.ready) {
            EXPECT_EQ(e.client->state(), turn::Client::State::Failed) << c.what;
            EXPECT_NE(e.client->error().find("401"), std::string::npos)
                << c.what << ": " << e.client->error();
            EXPECT_FALSE(e.client->relayedAddress()) << c.what;
            continue;
        }
        ASSERT_EQ(e.client->state(), turn::Client::State::Ready) << e.client->error() << "\n"
                                                                 << server->log();
        const auto relayed = e.client->relayedAddress();
        ASSERT_TRUE(relayed);
        EXPECT_EQ(relayed->ip, Loopback);
        // The relayed address is on loopback but on a port of its own, not the one clients talk
        // to.
        EXPECT_NE(relayed->port, server->port());
        // The reflexive address is where the relay saw this socket, as the binding answer above
        // reports.
        EXPECT_EQ(e.client->reflexiveAddress(), e.local());
        // Closing gives the allocation back; the pump reads what the relay answers before the
        // endpoint is destroyed.
        e.client->close();
        e.pump();
    }
}

// Both players relayed, and one relayed player with a peer that sends straight to its relayed
// address: each sees the other's payloads as coming from the address it added the peer at.
TEST_F(TurnClientTest, PayloadsCrossTheRelayBothWays) {
    Endpoint a(server->credentials("a"));
    Endpoint b(server->credentials("b"));
    Endpoint direct; // no relay of its own
    ASSERT_TRUE(allocated(a));
    ASSERT_TRUE(allocated(b));
    ASSERT_EQ(a.client->state(), turn::Client::State::Ready) << a.client->error();
    ASSERT_EQ(b.client->state(), turn::Client::State::Ready) << b.client->error();
    const stun::Address relayedA = *a.client->relayedAddress();
    const stun::Address relayedB = *b.client->relayedAddress();

    const auto hello = bytes("hello, five");
    EXPECT_FALSE(a.client->sendTo(relayedB, hello.data(), hello.size())) << "no permission asked for yet";
    // addPeer asks for both a permission and a channel; each side adds the other's relayed
    // address, since the relay drops payloads from addresses with no permission.
    a.client->addPeer(relayedB, a.now());
    b.client->addPeer(relayedA, b.now());
    // a also adds direct's plain address, so direct may reach a by sending to relayedA and a may
    // send to direct.
    a.client->addPeer(direct.local(), a.now());
    // Waiting for all three channels means the payloads below leave as ChannelData.
    ASSERT_TRUE(pumpUntil(
        {&a, &b},
        [&] {
            return a.client->channelBound(relayedB) && b.client->channelBound(relayedA) &&
                   a.client->channelBound(direct.local());
        },
        "the channels"));

    ASSERT_TRUE(a.client->sendTo(relayedB, hello.data(), hello.size()));
    const auto back = bytes("and back");
    ASSERT_TRUE(b.client->sendTo(relayedA, back.data(), back.size()));
    const auto straight = bytes("straight to the relayed address");
    ASSERT_EQ(
        direct.socket.sendTo(straight.data(), straight.size(), udp::Address(relayedA.ip, relayedA.port)),
        static_cast<int>(straight.size()));
    ASSERT_TRUE(a.client->sendTo(direct.local(), hello.data(), hello.size()));
    // a expects two payloads, from b and from direct; b and direct one each.
    ASSERT_TRUE(pumpUntil(
        {&a, &b, &direct},
        [&] { return a.received.size() >= 2 && b.received.size() >= 1 && direct.received.size() >= 1; },
        "the payloads"));

    // Exact counts show no extra datagram reached anyone.
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_TRUE(b.received[0].relayed);
    EXPECT_EQ(b.received[0].from, relayedA);
    EXPECT_EQ(b.received[0].bytes, hello);
    ASSERT_EQ(a.received.size(), 2u);
    // The two arrivals at a may come in either order, so each is matched by its sender.
    for (const auto& r : a.received) {
        EXPECT_TRUE(r.relayed);
        if (r.from == relayedB)
            EXPECT_EQ(r.bytes, back);
        else
            EXPECT_TRUE(r.from == direct.local() && r.bytes == straight) << turn::toString(r.from);
    }
    // What the direct peer got came from A's relayed address, as plain UDP.
    EXPECT_FALSE(direct.received[0].relayed);
    // To direct the relay itself is the sender, so the source is a's relayed address, not a's
    // socket.
    EXPECT_EQ(direct.received[0].from, relayedA);
    EXPECT_EQ(direct.received[0].bytes, hello);
}

TEST_F(TurnClientTest, NoPermissionNoDelivery) {
    Endpoint a(server->credentials("a"));
    Endpoint stranger;
    ASSERT_TRUE(allocated(a));
    ASSERT_EQ(a.client->state(), turn::Client::State::Ready);
    const auto relayed = *a.client->relayedAddress();
    const auto junk = bytes("let me in");
    // The stranger was never added as a peer, so the relay must drop what it sends to the relayed
    // address.
    stranger.socket.sendTo(junk.data(), junk.size(), udp::Address(relayed.ip, relayed.port));
    // Give the relay time to (not) forward it.
    EXPECT_FALSE(pumpUntil(
        {&a}, [&] { return !a.received.empty(); }, "nothing"));
}

// Renewals a few minutes on: the allocation, the permissions and the channels are asked again
// before the server lets them lapse, and the relay keeps working.
TEST_F(TurnClientTest, RenewsTheAllocationPermissionsAndChannels) {
    Endpoint a(server->credentials("a"));
    Endpoint b(server->credentials("b"));
    ASSERT_TRUE(allocated(a));
    ASSERT_TRUE(allocated(b));
    const auto relayedA = *a.client->relayedAddress();
    const auto relayedB = *b.client->relayedAddress();
    a.client->addPeer(relayedB, a.now());
    b.client->addPeer(relayedA, b.now());
    ASSERT_TRUE(pumpUntil(
        {&a, &b}, [&] { return a.client->channelBound(relayedB) && b.client->channelBound(relayedA); },
        "the channels"));
    // Counters include the initial requests: after set-up one permission and one channel bind have
    // gone out and no refresh yet.
    const auto first = a.client->counters();
    EXPECT_EQ(first.refreshes, 0);

    // Each step moves only a's clock forward by at ms and waits until the counters reach the
    // listed totals. One second before the permission refresh point nothing new is sent; at that
    // point a second permission goes out; at the channel refresh point the allocation is refreshed
    // once, the permission a third time and the channel a second time.
    const struct {
        turn::Millis at;
        int refreshes, permissions, channelBinds;
    } steps[] = {
        {turn::Client::PermissionRefreshMs - 1000, 0, 1, 1},
        {turn::Client::PermissionRefreshMs, 0, 2, 1},
        {turn::Client::ChannelRefreshMs, 1, 3, 2}, // the allocation's minute before its end too
    };
    for (const auto& step : steps) {
        a.clockShift = step.at;
        ASSERT_TRUE(pumpUntil(
            {&a, &b},
            [&] {
                const auto& c = a.client->counters();
                return c.refreshes == step.refreshes && c.permissions == step.permissions &&
                       c.channelBinds == step.channelBinds;
            },
            "the renewals"))
            << "at " << step.at << " ms: " << a.client->counters().refreshes << " refreshes, "
            << a.client->counters().permissions << " permissions, " << a.client->counters().channelBinds
            << " channel binds";
    }
    EXPECT_EQ(a.client->state(), turn::Client::State::Ready);
    const auto ping = bytes("still here");
    // After the renewals the same channel still carries a payload from a to b.
    ASSERT_TRUE(a.client->sendTo(relayedB, ping.data(), ping.size()));
    ASSERT_TRUE(pumpUntil(
        {&a, &b}, [&] { return !b.received.empty(); }, "the payload after renewals"));
}

// Closing gives the allocation back: a new client on the same socket gets one at once, where an
// allocation left open makes the server refuse (437) until it lapses.
TEST_F(TurnClientTest, ClosingGivesTheAllocationBack) {
    Endpoint e(server->credentials("a"));
    ASSERT_TRUE(allocated(e));
    ASSERT_EQ(e.client->state(), turn::Client::State::Ready);
    e.client.reset(); // dropped without closing
    // The new client uses the same socket as the allocation that was dropped without closing.
    e.attach(server->credentials("a"));
    ASSERT_TRUE(allocated(e));
    EXPECT_EQ(e.client->state(), turn::Client::State::Failed);
    EXPECT_NE(e.client->error().find("437"), std::string::npos) << e.client->error();

    Endpoint f(server->credentials("b"));
    ASSERT_TRUE(allocated(f));
    ASSERT_EQ(f.client->state(), turn::Client::State::Ready);
    // close takes effect on the client at once: state Closed and no relayed address, before
    // anything is pumped.
    f.client->close();
    EXPECT_EQ(f.client->state(), turn::Client::State::Closed);
    EXPECT_FALSE(f.client->relayedAddress());
    // The server lets a given-back allocation go a second later; one left open would take ten minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each try replaces f's client with a fresh one and allocates again every 250 ms, until one is
    // Ready or five seconds pass; the expectation after the loop fails if none was.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        f.attach(server->credentials("b"));
        ASSERT_TRUE(allocated(f));
    } while (f.client->state() != turn::Client::State::Ready && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(f.client->state(), turn::Client::State::Ready) << f.client->error();
}

TEST(TurnClientStaleNonceTest, ARefreshAfterTheNonceExpiredIsRepeatedWithTheFreshOne) {
    TurnProcess server(TurnProcess::Options{1});
    ASSERT_TRUE(server.running());
    Endpoint e(server.credentials("a"));
    ASSERT_TRUE(allocated(e));
    ASSERT_EQ(e.client->state(), turn::Client::State::Ready) << e.client->error();
    // Real time passes on the relay, whose clock the test cannot shift, before the client's
    // refresh comes due.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // Shifting the client's clock by a whole allocation lifetime makes the refresh due at the next
    // service call.
    e.clockShift = turn::Client::LifetimeSeconds * 1000;
    ASSERT_TRUE(pumpUntil(
        {&e}, [&] { return e.client->counters().refreshes == 1; }, "the refresh"))
        << e.client->error();
    // The refresh met at least one stale-nonce answer and was sent again with the fresh nonce, and
    // the client stayed Ready.
    EXPECT_GE(e.client->counters().staleNonces, 1);
    EXPECT_EQ(e.client->state(), turn::Client::State::Ready);
}

// The client's half of the exchange against a scripted server: what it sends and how it takes
// answers, forged and unanswered ones included.
struct ScriptedServer {
    // Every datagram the client sends, in order; nothing goes on a wire.
    std::vector<std::vector<uint8_t>> sent;
    // The callback always reports success, so sends never fail here; the server is loopback port
    // 3478, the address the answers below claim to come from.
    turn::Client client{{{Loopback, 3478}, "1700000000:alice", "pw"}, [this](const uint8_t* d, size_t n) {
                            sent.emplace_back(d, d + n);
                            return true;
                        }};
    // Call only after a send whose bytes parse; the result is dereferenced without a check.
    stun::Message last() const { return *stun::Message::parse(sent.back().data(), sent.back().size()); }
    // Feeds a datagram as if from the server; handle must claim it even when it ignores the
    // content, with now at 0 unless given.
    void answer(const std::vector<uint8_t>& datagram, turn::Millis now = 0) {
        std::optional<turn::Client::Delivery> delivery;
        EXPECT_TRUE(client.handle({Loopback, 3478}, datagram.data(), datagram.size(), now, &delivery));
    }
};

TEST(TurnClientScriptTest, ChallengeThenSignedAnswersOnly) {
    ScriptedServer s;
    // The first Allocate goes out unsigned, since no realm or nonce is known yet.
    s.client.allocate(0);
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_FALSE(s.last().has(stun::attr::MessageIntegrity));
    EXPECT_EQ(s.last().u32(stun::attr::RequestedTransport), 17u << 24);

    // The 401 challenge supplies realm and nonce; the client must answer it at once with a second,
    // signed request.
    s.answer(stun::Writer(stun::method::Allocate, stun::Class::Error, s.last().transaction())
                 .addErrorCode(401, "Unauthorized")
                 .add(stun::attr::Realm, "realm")
                 .add(stun::attr::Nonce, "n1")
                 .bytes());
    ASSERT_EQ(s.sent.size(), 2u);
    // The key the client must have used: its username, the challenge's realm and its password.
    const auto key = stun::longTermKey("1700000000:alice", "realm", "pw");
    const auto signedRequest = s.last();
    EXPECT_EQ(signedRequest.text(stun::attr::Username), "1700000000:alice");
    EXPECT_EQ(signedRequest.text(stun::attr::Nonce), "n1");
    EXPECT_TRUE(signedRequest.checkIntegrity(key));

    // Builds the success for the signed request's transaction, signed with the key it is given.
    auto success = [&](const std::vector<uint8_t>& withKey) {
        return stun::Writer(stun::method::Allocate, stun::Class::Success, signedRequest.transaction())
            .addXorAddress(stun::attr::XorRelayedAddress, {0x0A000001, 50000})
            .addXorAddress(stun::attr::XorMappedAddress, {0x0A000002, 40000})
            .addU32(stun::attr::Lifetime, 600)
            .addIntegrity(withKey)
            .bytes();
    };
    // Signed with a key from a wrong password: the MAC check rejects it, the client keeps waiting
    // and counts the answer as forged.
    s.answer(success(stun::longTermKey("1700000000:alice", "realm", "guess")));
    EXPECT_EQ(s.client.state(), turn::Client::State::Allocating) << "a forged answer was taken";
    EXPECT_EQ(s.client.counters().forgedAnswers, 1);
    s.answer(success(key));
    ASSERT_EQ(s.client.state(), turn::Client::State::Ready);
    EXPECT_EQ(s.client.relayedAddress(), (stun::Address{0x0A000001, 50000}));
    EXPECT_EQ(s.client.reflexiveAddress(), (stun::Address{0x0A000002, 40000}));

    // An answer to nothing we asked, and a peer's frame on a channel not bound yet, are dropped.
    s.answer(success(key));
    // An empty ChannelData frame on the first channel number: handle claims it as the server's but
    // delivers nothing, since no channel is bound.
    std::vector<uint8_t> frame;
    stun::channelData(stun::FirstChannel, frame.data(), 0, &frame);
    std::optional<turn::Client::Delivery> delivery;
    EXPECT_TRUE(s.client.handle({Loopback, 3478}, frame.data(), frame.size(), 0, &delivery));
    EXPECT_FALSE(delivery);
    // Datagrams from anyone but the server are not the client's.
    EXPECT_FALSE(s.client.handle({Loopback, 3479}, frame.data(), frame.size(), 0, &delivery));
}

TEST(TurnClientScriptTest, UnansweredAllocationIsRetriedThenGivenUp) {
    ScriptedServer s;
    s.client.allocate(0);
    // The wait doubles after each send: with F as FirstRetryMs, sends go out at 0, F, 3F, 7F and
    // so on, and the check one millisecond before each due time must see no new send.
    turn::Millis wait = turn::Client::FirstRetryMs;
    turn::Millis now = 0;
    for (int send = 2; send <= turn::Client::MaxSends; send++) {
        s.client.service(now + wait - 1);
        EXPECT_EQ(s.sent.size(), static_cast<size_t>(send - 1)) << "retried early, before send " << send;
        now += wait;
        s.client.service(now);
        EXPECT_EQ(s.sent.size(), static_cast<size_t>(send));
        wait *= 2;
    }
    // After the last send the client waits one more doubled interval, then gives up.
    EXPECT_EQ(s.client.state(), turn::Client::State::Allocating);
    s.client.service(now + wait);
    EXPECT_EQ(s.client.state(), turn::Client::State::Failed);
    EXPECT_EQ(s.client.error(), "the relay did not answer");
    // Every send after the first counts as a retransmission.
    EXPECT_EQ(s.client.counters().retransmissions, turn::Client::MaxSends - 1);
}

// How a payload leaves and arrives at each stage of a peer's set-up: nothing before the permission,
// a Send indication with only the permission, ChannelData once the channel is bound; and the
// server's Data indications and ChannelData both come out as the peer's payload.
TEST(TurnClientScriptTest, PayloadFramingFollowsThePeersSetUp) {
    ScriptedServer s;
    const auto key = stun::longTermKey("1700000000:alice", "realm", "pw");
    s.client.allocate(0);
    s.answer(stun::Writer(stun::method::Allocate, stun::Class::Error, s.last().transaction())
                 .addErrorCode(401, "Unauthorized")
                 .add(stun::attr::Realm, "realm")
                 .add(stun::attr::Nonce, "n1")
                 .bytes());
    s.answer(stun::Writer(stun::method::Allocate, stun::Class::Success, s.last().transaction())
                 .addXorAddress(stun::attr::XorRelayedAddress, {0x0A000001, 50000})
                 .addIntegrity(key)
                 .bytes());
    // A success with only a relayed address, no mapped address or lifetime, is enough for Ready.
    ASSERT_EQ(s.client.state(), turn::Client::State::Ready);

    const stun::Address peer{0xC6336407, 61000};
    const std::vector<uint8_t> payload = {9, 8, 7, 6, 5};
    EXPECT_FALSE(s.client.sendTo(peer, payload.data(), payload.size())) << "not a peer yet";
    const size_t before = s.sent.size();
    s.client.addPeer(peer, 0);
    // addPeer sends both requests together instead of waiting for the permission first.
    ASSERT_EQ(s.sent.size(), before + 2) << "a permission and a channel asked for at once";
    std::optional<stun::Message> permission, channel;
    // Each request must be signed and name the peer; the loop sorts the two by method.
    for (size_t i = before; i < s.sent.size(); i++) {
        auto m = stun::Message::parse(s.sent[i].data(), s.sent[i].size());
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->checkIntegrity(key));
        EXPECT_EQ(m->xorAddress(stun::attr::XorPeerAddress), peer);
        (m->method() == stun::method::CreatePermission ? permission : channel) = m;
    }
    ASSERT_TRUE(permission && channel);
    // A permission asked for but not yet granted still blocks sending.
    EXPECT_FALSE(s.client.sendTo(peer, payload.data(), payload.size())) << "before the permission";

    s.answer(stun::Writer(stun::method::CreatePermission, stun::Class::Success, permission->transaction())
                 .addIntegrity(key)
                 .bytes());
    // With the permission granted and no channel yet, the payload leaves as a Send indication
    // holding XOR-PEER-ADDRESS and DATA.
    ASSERT_TRUE(s.client.sendTo(peer, payload.data(), payload.size()));
    auto indication = stun::Message::parse(s.sent.back().data(), s.sent.back().size());
    ASSERT_TRUE(indication);
    EXPECT_EQ(indication->method(), stun::method::Send);
    EXPECT_EQ(indication->messageClass(), stun::Class::Indication);
    EXPECT_EQ(indication->xorAddress(stun::attr::XorPeerAddress), peer);
    EXPECT_EQ(*indication->find(stun::attr::Data), payload);

    s.answer(stun::Writer(stun::method::ChannelBind, stun::Class::Success, channel->transaction())
                 .addIntegrity(key)
                 .bytes());
    ASSERT_TRUE(s.client.channelBound(peer));
    // Once bound, the same payload leaves as ChannelData: 4 header bytes plus 5 payload bytes
    // padded to 8, 12 in all.
    ASSERT_TRUE(s.client.sendTo(peer, payload.data(), payload.size()));
    // The channel number sits in the top 16 bits of CHANNEL-NUMBER, so it is shifted down.
    const uint32_t number = *channel->u32(stun::attr::ChannelNumber) >> 16;
    auto frame = stun::readChannelData(s.sent.back().data(), s.sent.back().size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->channel, number);
    EXPECT_EQ(std::vector<uint8_t>(frame->data, frame->data + frame->length), payload);
    EXPECT_EQ(s.sent.back().size(), stun::ChannelHeaderBytes + 8) << "four bytes of header, padded to four";

    // Arriving: a Data indication from the peer, ChannelData on its channel, and a Data indication
    // from someone never added, which is dropped.
    std::vector<uint8_t> inbound;
    // Framed on the bound number, so the relay's ChannelData reaches the client as the peer's
    // payload.
    stun::channelData(static_cast<uint16_t>(number), payload.data(), payload.size(), &inbound);
    const struct {
        const char* what;
        std::vector<uint8_t> datagram;
        bool delivered;
    } arrivals[] = {
        {"a Data indication",
         stun::Writer(stun::method::Data, stun::Class::Indication, stun::Transaction::random())
             .addXorAddress(stun::attr::XorPeerAddress, peer)
             .add(stun::attr::Data, payload.data(), payload.size())
             .bytes(),
         true},
        {"ChannelData", inbound, true},
        {"a stranger's Data indication",
         stun::Writer(stun::method::Data, stun::Class::Indication, stun::Transaction::random())
             .addXorAddress(stun::attr::XorPeerAddress, {0xC6336408, 61000})
             .add(stun::attr::Data, payload.data(), payload.size())
             .bytes(),
         false},
    };
    // handle must claim all three as the server's; only the stranger's gives no delivery, since
    // that address was never added.
    for (const auto& a : arrivals) {
        std::optional<turn::Client::Delivery> delivery;
        EXPECT_TRUE(s.client.handle({Loopback, 3478}, a.datagram.data(), a.datagram.size(), 0, &delivery))
            << a.what;
        ASSERT_EQ(delivery.has_value(), a.delivered) << a.what;
        if (!a.delivered) continue;
        EXPECT_EQ(delivery->peer, peer) << a.what;
        EXPECT_EQ(std::vector<uint8_t>(delivery->data, delivery->data + delivery->length), payload) << a.what;
    }
}

} // namespace
