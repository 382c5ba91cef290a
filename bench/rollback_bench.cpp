// The rollback session's own cost: a frame of session work (add input, synchronize, advance,
// idle) for 2 and 4 players in the steady state with a tiny game, without and with a match key
// (every datagram signed and checked), so that the figure is the session's and not the game's; a frame of the real match under a sync test session that rolls
// 8 frames back and replays them through the callbacks every frame; and the bytes a peer sends
// to each other peer per second at 60 frames per second, without and with the tags.

#include "fight/game_state.h"
#include "model/player_config.h"
#include "net/rollback/rollback.h"
#include "services/save.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace {
// A network of queues on a clock the benchmark moves: every datagram arrives `delayMs` later.
struct Network {
    // due is the network time from which receive_from may hand the datagram out.
    struct Datagram {
        uint32_t due;
        uint32_t fromIp;
        std::vector<uint8_t> data;
    };
    // The back pointer lets the transport callbacks, which get only the node as context, reach the
    // clock and the other nodes.
    struct Node {
        Network* network;
        uint32_t ip;
        std::deque<Datagram> inbox;
        uint64_t bytesSent = 0;
    };
    uint32_t now = 0;
    uint32_t delayMs = 0;
    // std::map keeps each Node at a fixed address as more are attached, which the transport's
    // context pointer relies on.
    std::map<uint32_t, Node> nodes;

    // Captureless lambdas convert to the transport's function pointers, so all their state comes
    // through context.
    GGPOTransport attach(uint32_t ip) {
        Node& node = nodes[ip];
        node.network = this;
        node.ip = ip;
        GGPOTransport t{};
        t.context = &node;
        t.send_to = [](void* c, const void* data, int length, unsigned int ip, unsigned short) {
            auto* from = static_cast<Node*>(c);
            from->bytesSent += static_cast<uint64_t>(length) + 28;
            // A datagram to an address without a node is dropped, yet still counted and reported
            // as sent.
            auto to = from->network->nodes.find(ip);
            if (to != from->network->nodes.end()) {
                const auto* bytes = static_cast<const uint8_t*>(data);
                to->second.inbox.push_back({from->network->now + from->network->delayMs, from->ip,
                                            std::vector<uint8_t>(bytes, bytes + length)});
            }
            return length;
        };
        t.receive_from = [](void* c, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
            auto* node = static_cast<Node*>(c);
            // Every datagram waits the same delayMs and the clock only moves forward, so inboxes
            // are ordered by due time and checking the front is enough; 0 means nothing is
            // readable yet.
            if (node->inbox.empty() || node->inbox.front().due > node->network->now) return 0;
            const Datagram& d = node->inbox.front();
            const int length = std::min(capacity, static_cast<int>(d.data.size()));
            std::memcpy(buffer, d.data.data(), static_cast<size_t>(length));
            *ip = d.fromIp;
            *port = 7000;
            node->inbox.pop_front();
            return length;
        };
        // Sessions see the benchmark's clock, so timeouts and delays follow simulated frames, not
        // wall time.
        t.now_ms = [](void* c) { return static_cast<Node*>(c)->network->now; };
        return t;
    }
};

// The tiny game of the session figures.
struct TinyPeer {
    uint32_t state[8] = {};
    GGPOSession* session = nullptr;
    GGPOPlayerHandle handle = 0;
    // Session callbacks carry no context, so they reach the peer being driven through this
    // pointer, which must be set before each call into that peer's session.
    static TinyPeer* current;

    // Runs for the displayed frame and, via advance_frame, for each frame a rollback replays; each
    // of the four synchronized inputs is folded into its state word.
    void advance() {
        uint32_t inputs[4] = {};
        ggpo_synchronize_input(session, inputs, sizeof inputs, nullptr);
        for (int i = 0; i < 4; i++)
            state[i] = state[i] * 31 + inputs[i];
        ggpo_advance_frame(session);
    }
};
TinyPeer* TinyPeer::current = nullptr;

GGPOSessionCallbacks tinyCallbacks() {
    GGPOSessionCallbacks cb{};
    // The state is copied into a malloc block that free_buffer releases; the checksum XORs the
    // first four words, e.g. 1, 2, 3, 4 give 4.
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
        auto* block = static_cast<uint32_t*>(std::malloc(sizeof TinyPeer::current->state));
        std::memcpy(block, TinyPeer::current->state, sizeof TinyPeer::current->state);
        *buffer = reinterpret_cast<unsigned char*>(block);
        *length = sizeof TinyPeer::current->state;
        *checksum = static_cast<int>(block[0] ^ block[1] ^ block[2] ^ block[3]);
        return true;
    };
    cb.load_game_state = [](unsigned char* buffer, int) {
        std::memcpy(TinyPeer::current->state, buffer, sizeof TinyPeer::current->state);
        return true;
    };
    cb.free_buffer = [](void* buffer) { std::free(buffer); };
    cb.advance_frame = [](int) {
        TinyPeer::current->advance();
        return true;
    };
    return cb;
}

struct TinyMatch {
    Network network;
    std::vector<TinyPeer> peers;
    uint32_t step = 0;

    // `keyed`: every datagram carries a tag of the match key, as in a match the lobby keyed.
    TinyMatch(int players, uint32_t delayMs, bool keyed = false) : peers(static_cast<size_t>(players)) {
        network.delayMs = delayMs;
        GGPOSessionCallbacks cb = tinyCallbacks();
        for (int i = 0; i < players; i++) {
            TinyPeer& peer = peers[static_cast<size_t>(i)];
            // Set first so any callback made while this session is set up reaches this peer.
            TinyPeer::current = &peer;
            // Peer i attaches at the base address plus i; the remote address given for each index
            // below has to name that node, or send_to drops every datagram.
            const GGPOTransport t = network.attach(0x0A000001u + static_cast<uint32_t>(i));
            // The 4 is the input size in bytes, the same as each add_local_input passes.
            ggpo_start_session_with_transport(&peer.session, &cb, "bench", players, 4, &t);
            ggpo_set_disconnect_timeout(peer.session, 3000);
            ggpo_set_disconnect_notify_start(peer.session, 1000);
            if (keyed) {
                const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
                ggpo_set_match_key(peer.session, key, sizeof key);
            }
            for (int j = 0; j < players; j++) {
                GGPOPlayer p{};
                p.size = sizeof p;
                p.player_num = j + 1;
                p.type = i == j ? GGPO_PLAYERTYPE_LOCAL : GGPO_PLAYERTYPE_REMOTE;
                std::snprintf(p.u.remote.ip_address, sizeof p.u.remote.ip_address, "10.0.0.%d", j + 1);
                p.u.remote.port = 7000;
                GGPOPlayerHandle h;
                ggpo_add_player(peer.session, &p, &h);
                if (i == j) peer.handle = h;
            }
        }
    }
    ~TinyMatch() {
        for (TinyPeer& peer : peers) {
            TinyPeer::current = &peer;
            ggpo_close_session(peer.session);
        }
    }
    // One displayed frame of every peer; `word` gives each peer's input.
    template <typename Input> void frame(Input word) {
        // Integer milliseconds at 60 frames per second: step 1 is 16 ms, step 2 is 33 ms, step 60
        // is 1000 ms.
        network.now = step * 1000 / 60;
        for (size_t i = 0; i < peers.size(); i++) {
            TinyPeer& peer = peers[i];
            TinyPeer::current = &peer;
            uint32_t input = word(static_cast<int>(i), step);
            // A rejected input skips the frame's advance, but idle still runs so the peer keeps
            // sending and receiving.
            if (ggpo_add_local_input(peer.session, peer.handle, &input, 4) == GGPO_OK) peer.advance();
            ggpo_idle(peer.session, 16);
        }
        step++;
    }
};

uint32_t held(int, uint32_t) {
    return 0x8;
}

// Directions held for a few frames, a button press now and then, as a player plays.
uint32_t played(int peer, uint32_t step) {
    // The hash uses step / 6, so the low four bits change at most every six frames; bit 4 is set
    // when (step * 7 + peer) % 11 is 0, e.g. peer 0 at steps 0, 11, 22 and peer 1 at steps 3, 14.
    uint32_t h = (step / 6) * 2654435761u ^ static_cast<uint32_t>(peer + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    uint32_t word = h & 0xFu;
    if ((step * 7 + static_cast<uint32_t>(peer)) % 11 == 0) word |= 1u << 4;
    return word;
}

// range(0) is the player count and range(1) turns keying on; 600 untimed frames pass the
// handshake, then each iteration is one frame of every peer.
void BM_SessionFrame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    TinyMatch match(players, 0, state.range(1) != 0);
    for (int i = 0; i < 600; i++) // handshake and a few seconds of play
        match.frame(held);
    for (auto _ : state)
        match.frame(held);
    // Time per peer and frame: the work one game does in one displayed frame.
    state.counters["per peer frame"] = benchmark::Counter(
        players, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionFrame)->ArgNames({"players", "keyed"})->ArgsProduct({{2, 4}, {0, 1}});

// Over a 40 ms one-way delay, after 600 warm-up frames, the bytes every node sends in 3600 frames,
// one simulated minute, are divided by 60 seconds, by the players and by each one's players - 1
// links, e.g. 2 players sending 120000 bytes give 1000 bytes/s.
void BM_BytesPerSecond(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    double perLink = 0;
    for (auto _ : state) {
        TinyMatch match(players, 40, state.range(1) != 0); // 80 ms round trip
        for (int i = 0; i < 600; i++)
            match.frame(played);
        uint64_t before = 0;
        for (auto& node : match.network.nodes)
            before += node.second.bytesSent;
        for (int i = 0; i < 3600; i++) // one minute of play
            match.frame(played);
        uint64_t after = 0;
        for (auto& node : match.network.nodes)
            after += node.second.bytesSent;
        perLink = static_cast<double>(after - before) / 60.0 / players / (players - 1);
    }
    state.counters["bytes/s to each peer"] = perLink;
}
// A single iteration already plays 4200 frames.
BENCHMARK(BM_BytesPerSecond)
    ->ArgNames({"players", "keyed"})
    ->ArgsProduct({{2, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The real match with two shipped fighters, in the middle of the first round.
struct RealMatch {
    Game game;
    GGPOSession* session = nullptr;
    uint32_t step = 0;
    static RealMatch* current;

    // Switches to the runtime directory beside the source tree so the relative paths resolve,
    // loads every move animation and both fighters' configs, and switches back before the game
    // starts.
    RealMatch() {
        const std::filesystem::path runtime =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "runtime";
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(runtime);
        for (const auto& entry : std::filesystem::directory_iterator("data/moves"))
            g::save.getAnimation("data/moves/" + entry.path().filename().string());
        PlayerConfig fighters[2];
        fighters[0].loadFromFile("fighters/player0.json");
        fighters[1].loadFromFile("fighters/player3.json");
        std::filesystem::current_path(previous);
        game.players[0].setConfig(fighters[0]);
        game.players[1].setConfig(fighters[1]);
        game.init(2, 3, 99);
        // 240 frames, four seconds at 60 per second, bring the match into its first round before
        // anything is measured.
        for (int i = 0; i < 240; i++)
            advanceWith(played(0, step), played(1, step));
    }
    void advanceWith(uint32_t a, uint32_t b) {
        game.players[0].input = Button::Flag::fromWord(a);
        game.players[1].input = Button::Flag::fromWord(b);
        game.advanceFrame();
        step++;
    }
};
RealMatch* RealMatch::current = nullptr;

// Each frame the sync test session rolls back 8 frames and replays them through these callbacks,
// raising a desync event when a replayed state's checksum differs.
void BM_RealMatchFrameWithRollbackOf8(benchmark::State& state) {
    RealMatch match;
    RealMatch::current = &match;
    GGPOSessionCallbacks cb{};
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
        // Allocated with new to pair with the typed delete in free_buffer; the 64-bit sum is
        // folded to an int by XOR of its high and low halves.
        auto* block = new Game::SaveState(RealMatch::current->game.saveState());
        *buffer = reinterpret_cast<unsigned char*>(block);
        *length = sizeof *block;
        const uint64_t sum = snapshotChecksum(*block);
        *checksum = static_cast<int>(sum ^ (sum >> 32));
        return true;
    };
    cb.load_game_state = [](unsigned char* buffer, int) {
        RealMatch::current->game.loadState(*reinterpret_cast<Game::SaveState*>(buffer));
        return true;
    };
    cb.free_buffer = [](void* buffer) { delete static_cast<Game::SaveState*>(buffer); };
    // Called by the benchmark for the normal frame and by the session for each replayed one; both
    // paths take their inputs from ggpo_synchronize_input.
    cb.advance_frame = [](int) {
        RealMatch& m = *RealMatch::current;
        uint32_t inputs[4] = {};
        ggpo_synchronize_input(m.session, inputs, sizeof inputs, nullptr);
        m.game.players[0].input = Button::Flag::fromWord(inputs[0]);
        m.game.players[1].input = Button::Flag::fromWord(inputs[1]);
        m.game.advanceFrame();
        ggpo_advance_frame(m.session);
        return true;
    };
    int desyncs = 0;
    // Captureless callbacks cannot reach desyncs, so this static pointer is reset on each run to
    // the local count.
    static int* desyncCount = nullptr;
    desyncCount = &desyncs;
    cb.on_event = [](GGPOEvent* e) {
        if (e->code == GGPO_EVENTCODE_DESYNC) (*desyncCount)++;
        return true;
    };
    // Two players, 4-byte inputs and 8 frames rolled back each frame.
    ggpo_start_synctest(&match.session, &cb, "bench", 2, 4, 8);
    GGPOPlayerHandle handles[2];
    for (int j = 0; j < 2; j++) {
        GGPOPlayer p{};
        p.size = sizeof p;
        p.player_num = j + 1;
        p.type = GGPO_PLAYERTYPE_LOCAL;
        ggpo_add_player(match.session, &p, &handles[j]);
    }
    for (auto _ : state) {
        for (int j = 0; j < 2; j++) {
            uint32_t word = played(j, match.step);
            ggpo_add_local_input(match.session, handles[j], &word, 4);
        }
        cb.advance_frame(0); // the normal frame; the session then replays the last 8
        match.step++;
    }
    ggpo_close_session(match.session);
    // Nonzero means some replayed state's checksum differed from the first run's.
    state.counters["desyncs"] = desyncs;
}
BENCHMARK(BM_RealMatchFrameWithRollbackOf8)->Unit(benchmark::kMicrosecond);
} // namespace
