// What the TURN relay adds to a match datagram's round trip on loopback, against the same
// exchange sent directly: a private coturn, two sockets, one payload of a match datagram's size
// bounced back and forth. The relay's own cost is the difference of the medians.
//
//     build/release/relay_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "net/rollback/udp_socket.h"
#include "net/turn_client.h"
#include "support/turn_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t Loopback = 0x7F000001;
// About an input datagram of a two-player session with its tag.
constexpr size_t PayloadBytes = 45;

// Copies host and port; gives a direct side its reach address and tells the TURN client where a
// received datagram came from.
stun::Address addressOf(const udp::Address& a) {
    return {a.host(), a.port()};
}

// One endpoint: without a client it sends payloads straight from its socket; with one, the client
// wraps them, and its traffic to and from the relay server shares that same socket.
struct Side {
    udp::Socket socket;
    std::unique_ptr<turn::Client> client;
    size_t wireBytes = 0; // bytes of the last datagram sent

    Side() {
        // Port 0 lets the system pick a port; non-blocking lets pump stop once the socket is
        // drained.
        socket.bind(udp::Address(Loopback, 0));
        socket.setNonBlocking(true);
    }
    void relayThrough(const turn::Credentials& credentials) {
        // The callback captures this, so a Side must not move once relaying; it records the size
        // of every datagram the client sends and succeeds only if all of it was written.
        client = std::make_unique<turn::Client>(
            credentials, [this, server = credentials.server](const uint8_t* d, size_t n) {
                wireBytes = n;
                return socket.sendTo(d, n, udp::Address(server.ip, server.port)) == static_cast<int>(n);
            });
    }
    stun::Address reachedAt() const {
        // Dereferences the relayed address, so when relaying it is only valid once allocation is
        // Ready.
        return client ? *client->relayedAddress() : addressOf(socket.localAddress());
    }
    void send(const stun::Address& to, const uint8_t* data, size_t length) {
        if (client) {
            client->sendTo(to, data, length);
            return;
        }
        wireBytes = length;
        socket.sendTo(data, length, udp::Address(to.ip, to.port));
    }
    // Waits for the next payload (relayed or direct); false after a second without one.
    bool receive(std::vector<uint8_t>& out) {
        uint8_t buffer[1500];
        udp::Address from;
        // 100 tries of up to 10 ms each make the one-second limit; a datagram the client consumes
        // without delivering a payload also costs a try.
        for (int waits = 0; waits < 100; waits++) {
            const int length = socket.receiveFrom(buffer, sizeof buffer, &from);
            if (length < 0) {
                socket.waitReadable(10);
                continue;
            }
            std::optional<turn::Client::Delivery> delivery;
            if (client && client->handle(addressOf(from), buffer, static_cast<size_t>(length),
                                         turn::steadyNow(), &delivery)) {
                if (!delivery) continue;
                out.assign(delivery->data, delivery->data + delivery->length);
                return true;
            }
            out.assign(buffer, buffer + length);
            return true;
        }
        return false;
    }
    // Feeds every pending datagram to the client, dropping delivered payloads, then lets it act at
    // the current time; ready() loops on it until allocation and binding finish.
    void pump() {
        std::vector<uint8_t> ignored;
        uint8_t buffer[1500];
        udp::Address from;
        for (int length; (length = socket.receiveFrom(buffer, sizeof buffer, &from)) >= 0;) {
            std::optional<turn::Client::Delivery> delivery;
            if (client)
                client->handle(addressOf(from), buffer, static_cast<size_t>(length), turn::steadyNow(),
                               &delivery);
        }
        if (client) client->service(turn::steadyNow());
    }
};

// Pumps both sides until every client is Ready and has a bound channel to the other's reach
// address; one three-second deadline covers both phases, and with no relaying both checks pass at
// once.
bool ready(Side& a, Side& b, TurnProcess& server, bool relayA, bool relayB) {
    if (relayA) a.relayThrough(server.credentials("a"));
    if (relayB) b.relayThrough(server.credentials("b"));
    for (Side* s : {&a, &b})
        if (s->client) s->client->allocate(turn::steadyNow());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto allocated = [&] {
        for (Side* s : {&a, &b})
            if (s->client && s->client->state() != turn::Client::State::Ready) return false;
        return true;
    };
    while (!allocated() && std::chrono::steady_clock::now() < until) {
        a.pump();
        b.pump();
    }
    if (!allocated()) return false;
    // Peers are added only after allocation, since the other side's reach address is its relayed
    // one when it relays.
    if (a.client) a.client->addPeer(b.reachedAt(), turn::steadyNow());
    if (b.client) b.client->addPeer(a.reachedAt(), turn::steadyNow());
    auto bound = [&] {
        return (!a.client || a.client->channelBound(b.reachedAt())) &&
               (!b.client || b.client->channelBound(a.reachedAt()));
    };
    while (!bound() && std::chrono::steady_clock::now() < until) {
        a.pump();
        b.pump();
    }
    return bound();
}

// One iteration is a full round trip: a sends, b echoes what it got; a lost payload ends the run
// with an error instead of a time.
void roundTrip(benchmark::State& state, bool relayA, bool relayB) {
    TurnProcess server;
    Side a, b;
    if (!server.running() || !ready(a, b, server, relayA, relayB)) {
        state.SkipWithError("no relay (is coturn installed?)");
        return;
    }
    std::vector<uint8_t> payload(PayloadBytes, 0x5A), got;
    for (auto _ : state) {
        a.send(b.reachedAt(), payload.data(), payload.size());
        if (!b.receive(got)) {
            state.SkipWithError("a payload was lost");
            return;
        }
        b.send(a.reachedAt(), got.data(), got.size());
        if (!a.receive(got)) {
            state.SkipWithError("a payload was lost");
            return;
        }
    }
    state.counters["payload_bytes"] = static_cast<double>(PayloadBytes);
    // The 45-byte payload when a sends directly, more when its client wraps it for the relay.
    state.counters["bytes_sent_by_a"] = static_cast<double>(a.wireBytes);
}

void BM_RoundTripDirect(benchmark::State& state) {
    roundTrip(state, false, false);
}
void BM_RoundTripOneRelayed(benchmark::State& state) {
    roundTrip(state, true, false);
}
void BM_RoundTripBothRelayed(benchmark::State& state) {
    roundTrip(state, true, true);
}
// Real time, since a round trip is mostly spent waiting on sockets and the relay process.
BENCHMARK(BM_RoundTripDirect)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripOneRelayed)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripBothRelayed)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
