// Spectators: how long a spectator that joins three minutes into a match takes to catch up, with
// the real match step and two shipped fighters (every display frame it plays what has arrived,
// so the time is the sum over its display frames of the longer of 16.7 ms and that frame's work),
// and what serving one or four spectators costs the peer that serves them: CPU per frame and
// bytes per frame, while they catch up on the backlog and once they follow the match.

#include "fight/game_state.h"
#include "net/rollback/rollback.h"
#include "support/shipped_fighters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {
// Queues on a clock the benchmark moves; every datagram arrives `delayMs` later.
struct Network {
    struct Datagram {
        uint32_t due;
        uint32_t fromIp;
        uint16_t fromPort;
        std::vector<uint8_t> data;
    };
    struct Node {
        Network* network;
        uint32_t ip;
        uint16_t port;
        std::deque<Datagram> inbox;
        uint64_t bytesSent = 0;
    };
    uint32_t now = 0;
    uint32_t delayMs = 20;
    std::map<std::pair<uint32_t, uint16_t>, Node> nodes;

    GGPOTransport attach(uint32_t ip, uint16_t port) {
        Node& node = nodes[{ip, port}];
        node.network = this;
        node.ip = ip;
        node.port = port;
        GGPOTransport t{};
        t.context = &node;
        t.send_to = [](void* c, const void* data, int length, unsigned int ip, unsigned short port) {
            auto* from = static_cast<Node*>(c);
            from->bytesSent += static_cast<uint64_t>(length) + 28;
            auto to = from->network->nodes.find({ip, port});
            if (to != from->network->nodes.end()) {
                const auto* bytes = static_cast<const uint8_t*>(data);
                to->second.inbox.push_back({from->network->now + from->network->delayMs, from->ip, from->port,
                                            std::vector<uint8_t>(bytes, bytes + length)});
            }
            return length;
        };
        t.receive_from = [](void* c, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
            auto* node = static_cast<Node*>(c);
            if (node->inbox.empty() || node->inbox.front().due > node->network->now) return 0;
            const Datagram& d = node->inbox.front();
            const int length = std::min(capacity, static_cast<int>(d.data.size()));
            std::memcpy(buffer, d.data.data(), static_cast<size_t>(length));
            *ip = d.fromIp;
            *port = d.fromPort;
            node->inbox.pop_front();
            return length;
        };
        t.now_ms = [](void* c) { return static_cast<Node*>(c)->network->now; };
        return t;
    }
};

// Directions held for a few frames, a button press now and then, as a player plays.
uint32_t played(int peer, uint32_t step) {
    uint32_t h = (step / 6) * 2654435761u ^ static_cast<uint32_t>(peer + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    uint32_t word = h & 0xFu;
    if ((step * 7 + static_cast<uint32_t>(peer)) % 11 == 0) word |= 1u << 4;
    return word;
}

const uint8_t Key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The players' side: two keyed sessions with a tiny game each (what they simulate does not matter
// to what they send), peer 0 serving the spectators.
struct Players {
    struct Peer {
        uint32_t state[4] = {};
        GGPOSession* session = nullptr;
        GGPOPlayerHandle handle = 0;
    };
    static Peer* current;
    Network& network;
    Peer peers[2];
    uint32_t step = 0;

    static void advance(Peer& peer) {
        uint32_t inputs[4] = {};
        ggpo_synchronize_input(peer.session, inputs, sizeof inputs, nullptr);
        for (int i = 0; i < 4; i++)
            peer.state[i] = peer.state[i] * 31 + inputs[i];
        ggpo_advance_frame(peer.session);
    }

    explicit Players(Network& net) : network(net) {
        GGPOSessionCallbacks cb{};
        cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
            auto* block = new uint32_t[4];
            std::memcpy(block, current->state, sizeof current->state);
            *buffer = reinterpret_cast<unsigned char*>(block);
            *length = sizeof current->state;
            *checksum = static_cast<int>(block[0] ^ block[1]);
            return true;
        };
        cb.load_game_state = [](unsigned char* buffer, int) {
            std::memcpy(current->state, buffer, sizeof current->state);
            return true;
        };
        cb.free_buffer = [](void* buffer) { delete[] static_cast<uint32_t*>(buffer); };
        cb.advance_frame = [](int) {
            advance(*current);
            return true;
        };
        for (int i = 0; i < 2; i++) {
            current = &peers[i];
            const GGPOTransport t = network.attach(0x0A000001u + static_cast<uint32_t>(i), 7000);
            ggpo_start_session_with_transport(&peers[i].session, &cb, "bench", 2, 4, &t);
            ggpo_set_match_key(peers[i].session, Key, sizeof Key);
            for (int j = 0; j < 2; j++) {
                GGPOPlayer p{};
                p.size = sizeof p;
                p.player_num = j + 1;
                p.type = i == j ? GGPO_PLAYERTYPE_LOCAL : GGPO_PLAYERTYPE_REMOTE;
                std::snprintf(p.u.remote.ip_address, sizeof p.u.remote.ip_address, "10.0.0.%d", j + 1);
                p.u.remote.port = 7000;
                GGPOPlayerHandle h;
                ggpo_add_player(peers[i].session, &p, &h);
                if (i == j) peers[i].handle = h;
            }
        }
    }
    ~Players() {
        for (Peer& peer : peers) {
            current = &peer;
            ggpo_close_session(peer.session);
        }
    }
    // One display frame of peer `i`.
    void frameOf(int i) {
        Peer& peer = peers[i];
        current = &peer;
        uint32_t input = played(i, step);
        if (ggpo_add_local_input(peer.session, peer.handle, &input, 4) == GGPO_OK) advance(peer);
        ggpo_idle(peer.session, 16);
    }
    void frame() {
        network.now = step * 1000 / 60;
        frameOf(0);
        frameOf(1);
        step++;
    }
    GGPOPlayerHandle addSpectator(int s) {
        GGPOPlayer p{};
        p.size = sizeof p;
        p.type = GGPO_PLAYERTYPE_SPECTATOR;
        std::snprintf(p.u.remote.ip_address, sizeof p.u.remote.ip_address, "10.0.1.%d", s + 1);
        p.u.remote.port = 7100;
        GGPOPlayerHandle h = GGPO_INVALID_HANDLE;
        current = &peers[0];
        ggpo_add_player(peers[0].session, &p, &h);
        return h;
    }
};
Players::Peer* Players::current = nullptr;

// A spectator that plays the real match with two shipped fighters.
struct Spectator {
    Game game;
    GGPOSession* session = nullptr;
    int32_t frame = 0;
    int32_t doneAt = -1; // the frame the match ended on, if it did
    static constexpr int Lag = 4;

    Spectator(Network& network, int s) {
        const auto& fighters = bench::shippedFighters();
        game.players[0].setConfig(fighters[0]);
        game.players[1].setConfig(fighters[3]);
        game.init(2);
        GGPOSessionCallbacks cb{};
        cb.save_game_state = [](unsigned char**, int*, int*, int) { return false; };
        cb.load_game_state = [](unsigned char*, int) { return false; };
        cb.free_buffer = [](void*) {};
        cb.advance_frame = [](int) { return false; };
        const GGPOTransport t = network.attach(0x0A000101u + static_cast<uint32_t>(s), 7100);
        ggpo_start_spectating_with_transport(&session, &cb, "bench", 2, 4, &t, "10.0.0.1", 7000);
        ggpo_set_match_key(session, Key, sizeof Key);
    }
    ~Spectator() { ggpo_close_session(session); }
    // One display frame: what arrived, played down to a few frames behind. Answers the frames
    // still to catch up.
    int displayFrame() {
        ggpo_idle(session, 16);
        GGPONetworkStats stats{};
        ggpo_get_network_stats(session, 1, &stats);
        const int toPlay = std::min(stats.network.recv_queue_len, stats.timesync.local_frames_behind - Lag);
        for (int k = 0; k < toPlay; k++) {
            uint32_t inputs[4] = {};
            if (ggpo_synchronize_input(session, inputs, sizeof inputs, nullptr) != GGPO_OK) break;
            game.players[0].input = Button::Flag::fromWord(inputs[0]);
            game.players[1].input = Button::Flag::fromWord(inputs[1]);
            game.advanceFrame();
            ggpo_advance_frame(session);
            frame++;
            if (game.done() && doneAt < 0) doneAt = frame;
        }
        return stats.timesync.local_frames_behind - std::max(toPlay, 0);
    }
};

constexpr int ThreeMinutes = 3 * 60 * 60;
constexpr double DisplayFrameMs = 1000.0 / 60.0;

// From the moment a spectator is added three minutes in until it plays a few frames behind.
void BM_SpectatorCatchesUpThreeMinutes(benchmark::State& state) {
    double seconds = 0, workMs = 0, displayFrames = 0, maxFrameMs = 0, endedAt = -1;
    for (auto _ : state) {
        state.PauseTiming();
        Network network;
        Players players(network);
        for (int i = 0; i < ThreeMinutes; i++)
            players.frame();
        Spectator spectator(network, 0);
        players.addSpectator(0);
        state.ResumeTiming();
        seconds = workMs = displayFrames = maxFrameMs = 0;
        for (int n = 0; n < 60 * 60; n++) {
            const auto start = std::chrono::steady_clock::now();
            const int behind = spectator.displayFrame();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            workMs += ms;
            maxFrameMs = std::max(maxFrameMs, ms);
            seconds += std::max(ms, DisplayFrameMs) / 1000.0;
            displayFrames++;
            if (spectator.frame > ThreeMinutes && behind <= Spectator::Lag + 8) break;
            players.frame();
        }
        endedAt = spectator.doneAt;
    }
    state.counters["catch-up s"] = seconds;
    state.counters["display frames"] = displayFrames;
    state.counters["spectator work ms"] = workMs;
    state.counters["longest frame ms"] = maxFrameMs;
    // -1: the match was still running after three minutes, as a close one is.
    state.counters["match ended at frame"] = endedAt;
}
BENCHMARK(BM_SpectatorCatchesUpThreeMinutes)->Iterations(3)->Unit(benchmark::kMillisecond);

// The serving peer's frame (input, step, idle) with `spectators` spectators: arg 1 says whether
// they are catching up on three minutes (measured over their first 60 display frames) or follow
// the match live.
void BM_ServingSpectators(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool backlog = state.range(1) != 0;
    Network network;
    Players players(network);
    for (int i = 0; i < (backlog ? ThreeMinutes : 600); i++)
        players.frame();
    std::vector<std::unique_ptr<Spectator>> spectators;
    for (int s = 0; s < count; s++) {
        spectators.push_back(std::make_unique<Spectator>(network, s));
        players.addSpectator(s);
    }
    if (!backlog)
        for (int i = 0; i < 600; i++) { // caught up
            for (auto& s : spectators)
                s->displayFrame();
            players.frame();
        }
    const uint64_t before = network.nodes[{0x0A000001u, 7000}].bytesSent;
    double servingNs = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        network.now = players.step * 1000 / 60;
        for (auto& s : spectators)
            s->displayFrame();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        players.frameOf(0);
        servingNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        players.frameOf(1);
        players.step++;
        frames++;
        state.ResumeTiming();
    }
    const uint64_t sent = network.nodes[{0x0A000001u, 7000}].bytesSent - before;
    state.counters["bytes/frame sent"] = static_cast<double>(sent) / frames;
    state.counters["serving us/frame"] = servingNs / frames / 1000.0;
}
BENCHMARK(BM_ServingSpectators)
    ->ArgNames({"spectators", "backlog"})
    ->ArgsProduct({{0, 1, 4}, {0, 1}})
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
} // namespace
