// One peer of a loopback match in a process of its own: the test game under a session on a real
// UDP socket, stepped every few milliseconds until it has played the frames asked for. It then
// writes, per frame, its local input and the checksum it saved, for the test to compare. Peer 0
// serves the spectators at the ports after the players'; an index from the player count on is
// such a spectator, which watches peer 0 and writes its checksums (with input 0).
//
//   rollback_loopback_peer <index> <players> <base port> <frames> <seed> <output file> [spectators]

#include "net/rollback/rollback.h"
#include "support/session_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
rollback_test::TestGame* game = nullptr;
GGPOSession* session = nullptr;
std::vector<int32_t> checksums;
int live = 0;

bool advance() {
    uint32_t inputs[4] = {};
    if (ggpo_synchronize_input(session, inputs, sizeof inputs, nullptr) != GGPO_OK) return false;
    game->step(inputs);
    return ggpo_advance_frame(session) == GGPO_OK;
}

GGPOSessionCallbacks callbacks() {
    GGPOSessionCallbacks cb{};
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int frame) {
        auto* block = new rollback_test::TestGame::State(game->state);
        *buffer = reinterpret_cast<unsigned char*>(block);
        *length = sizeof *block;
        *checksum = game->checksum();
        if (checksums.size() <= static_cast<size_t>(frame)) checksums.resize(frame + 1);
        checksums[frame] = *checksum;
        live++;
        return true;
    };
    cb.load_game_state = [](unsigned char* buffer, int) {
        game->state = *reinterpret_cast<rollback_test::TestGame::State*>(buffer);
        return true;
    };
    cb.free_buffer = [](void* buffer) {
        delete static_cast<rollback_test::TestGame::State*>(buffer);
        live--;
    };
    cb.advance_frame = [](int) { return advance(); };
    cb.on_event = [](GGPOEvent* event) {
        if (event->code == GGPO_EVENTCODE_DISCONNECTED_FROM_PEER) std::fprintf(stderr, "peer disconnected\n");
        return true;
    };
    return cb;
}
} // namespace

// Watches peer 0 until `frames` frames are played, a few frames behind what it has confirmed.
int watch(int index, int players, int basePort, int frames, const char* output) {
    rollback_test::TestGame theGame(players);
    game = &theGame;
    GGPOSessionCallbacks cb = callbacks();
    if (ggpo_initialize_winsock() != 0 ||
        ggpo_start_spectating(&session, &cb, "loopback", players, 4,
                              static_cast<unsigned short>(basePort + index), "127.0.0.1",
                              static_cast<unsigned short>(basePort)) != GGPO_OK)
        return 2;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(checksums.size()) < frames && std::chrono::steady_clock::now() < limit) {
        ggpo_idle(session, 4);
        GGPONetworkStats stats{};
        ggpo_get_network_stats(session, 1, &stats);
        const int toPlay = std::min(stats.network.recv_queue_len, stats.timesync.local_frames_behind - 4);
        for (int k = 0; k < toPlay && static_cast<int>(checksums.size()) < frames; k++) {
            checksums.push_back(game->checksum());
            if (!advance()) return 7;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ggpo_close_session(session);
    FILE* out = std::fopen(output, "w");
    if (!out) return 4;
    for (size_t f = 0; f < checksums.size(); f++)
        std::fprintf(out, "%zu 0 %d\n", f, checksums[f]);
    std::fclose(out);
    return static_cast<int>(checksums.size()) == frames ? 0 : 6;
}

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: %s index players base-port frames seed output [spectators]\n", argv[0]);
        return 1;
    }
    const int index = std::atoi(argv[1]);
    const int players = std::atoi(argv[2]);
    const int basePort = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const int spectators = argc == 8 ? std::atoi(argv[7]) : 0;
    if (index >= players) return watch(index, players, basePort, frames, argv[6]);
    const auto script = rollback_test::randomScript(static_cast<uint32_t>(std::atoi(argv[5])));
    rollback_test::TestGame theGame(players);
    game = &theGame;

    GGPOSessionCallbacks cb = callbacks();
    if (ggpo_initialize_winsock() != 0 ||
        ggpo_start_session(&session, &cb, "loopback", players, 4,
                           static_cast<unsigned short>(basePort + index)) != GGPO_OK)
        return 2;
    ggpo_set_disconnect_timeout(session, 5000);
    ggpo_set_disconnect_notify_start(session, 1000);
    GGPOPlayerHandle handles[4];
    for (int j = 0; j < players; j++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.player_num = j + 1;
        player.type = j == index ? GGPO_PLAYERTYPE_LOCAL : GGPO_PLAYERTYPE_REMOTE;
        std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "127.0.0.1");
        player.u.remote.port = static_cast<unsigned short>(basePort + j);
        if (ggpo_add_player(session, &player, &handles[j]) != GGPO_OK) return 3;
    }
    for (int s = 0; index == 0 && s < spectators; s++) {
        GGPOPlayer spectator{};
        spectator.size = sizeof spectator;
        spectator.type = GGPO_PLAYERTYPE_SPECTATOR;
        std::snprintf(spectator.u.remote.ip_address, sizeof spectator.u.remote.ip_address, "127.0.0.1");
        spectator.u.remote.port = static_cast<unsigned short>(basePort + players + s);
        GGPOPlayerHandle handle;
        if (ggpo_add_player(session, &spectator, &handle) != GGPO_OK) return 3;
    }

    std::vector<uint32_t> inputs;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::seconds(150);
    auto finishedAt = start + std::chrono::hours(1);
    // Keep serving the others for a moment after the last frame, so that they can finish too.
    while (std::chrono::steady_clock::now() < std::min(limit, finishedAt + std::chrono::milliseconds(1500))) {
        const int32_t frame = static_cast<int32_t>(inputs.size());
        if (frame < frames) {
            uint32_t word = script(index, frame);
            if (ggpo_add_local_input(session, handles[index], &word, 4) == GGPO_OK) {
                inputs.push_back(word);
                advance();
                if (static_cast<int>(inputs.size()) == frames) finishedAt = std::chrono::steady_clock::now();
            }
        }
        ggpo_idle(session, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ggpo_close_session(session);
    ggpo_deinitialize_winsock();

    FILE* out = std::fopen(argv[6], "w");
    if (!out) return 4;
    for (size_t f = 0; f < inputs.size(); f++)
        std::fprintf(out, "%zu %u %d\n", f, inputs[f], f < checksums.size() ? checksums[f] : 0);
    std::fclose(out);
    if (live != 0) return 5;
    return static_cast<int>(inputs.size()) == frames ? 0 : 6;
}
