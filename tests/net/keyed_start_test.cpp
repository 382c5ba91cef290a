// Two games starting a keyed match on loopback, step by step as the real start runs them: the
// reachability check, the move data comparison, then the rollback session on the same port. The
// checks of the slower peer are still sending when the faster one's session starts, and those
// datagrams carry the room's key too: they must never stop the session from synchronising.

#include "net/net_tools.h"
#include "net/rollback/rollback.h"
#include "support/free_port.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The session's callbacks carry no context, and each peer runs on a thread of its own.
thread_local GGPOSession* session = nullptr;
thread_local bool running = false;

bool advance(int) {
    uint32_t inputs[2] = {};
    if (ggpo_synchronize_input(session, inputs, sizeof inputs, nullptr) != GGPO_OK) return false;
    return ggpo_advance_frame(session) == GGPO_OK;
}

GGPOSessionCallbacks callbacks() {
    GGPOSessionCallbacks cb{};
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
        *buffer = new unsigned char[4]{};
        *length = 4;
        *checksum = 1;
        return true;
    };
    cb.load_game_state = [](unsigned char*, int) { return true; };
    cb.free_buffer = [](void* buffer) { delete[] static_cast<unsigned char*>(buffer); };
    cb.advance_frame = advance;
    cb.on_event = [](GGPOEvent* event) {
        running = running || event->code == GGPO_EVENTCODE_RUNNING;
        return true;
    };
    return cb;
}

struct Outcome {
    bool reached = false;
    bool same = false;
    bool running = false;
    int frames = 0;
};

// One game's start as the room's slot `own`: both checks, then the session, played until it has
// played `wanted` frames of its own (rollbacks not counted) or `limit` has passed.
Outcome startMatch(const std::array<int, 2>& ports, int own, const std::vector<uint8_t>& key, int wanted,
                   std::chrono::milliseconds limit) {
    std::vector<std::string> remotes;
    for (int slot = 0; slot < 2; slot++)
        remotes.push_back(slot == own ? "localhost" : "127.0.0.1:" + std::to_string(ports[slot]));
    Outcome outcome;
    outcome.reached = verify_UDP_hole_punch(ports[own], remotes, key);
    outcome.same = compare_move_fingerprints(ports[own], remotes, 42, key);
    if (!outcome.reached || !outcome.same) return outcome;

    running = false;
    GGPOSessionCallbacks cb = callbacks();
    if (ggpo_start_session(&session, &cb, "keyed", 2, 4, static_cast<unsigned short>(ports[own])) != GGPO_OK)
        return outcome;
    EXPECT_EQ(ggpo_set_match_key(session, key.data(), static_cast<int>(key.size())), GGPO_OK);
    GGPOPlayerHandle handles[2] = {};
    for (int slot = 0; slot < 2; slot++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.player_num = slot + 1;
        player.type = slot == own ? GGPO_PLAYERTYPE_LOCAL : GGPO_PLAYERTYPE_REMOTE;
        std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "127.0.0.1");
        player.u.remote.port = static_cast<unsigned short>(ports[slot]);
        EXPECT_EQ(ggpo_add_player(session, &player, &handles[slot]), GGPO_OK);
    }
    const Clock::time_point end = Clock::now() + limit;
    // Serving the other peer a little longer, so that it reaches its frames too.
    Clock::time_point linger = Clock::time_point::max();
    while (Clock::now() < std::min(end, linger)) {
        uint32_t word = static_cast<uint32_t>(outcome.frames % 3);
        if (outcome.frames < wanted && ggpo_add_local_input(session, handles[own], &word, 4) == GGPO_OK) {
            advance(0);
            outcome.frames++;
        }
        if (outcome.frames == wanted && linger == Clock::time_point::max()) linger = Clock::now() + 500ms;
        ggpo_idle(session, 0);
        std::this_thread::sleep_for(4ms);
    }
    outcome.running = running;
    ggpo_close_session(session);
    session = nullptr;
    return outcome;
}

std::vector<uint8_t> roomKey() {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<uint8_t>(0xA0 + i);
    return key;
}

// Several starts in a row: which peer's checks finish first differs from run to run.
TEST(KeyedStartTest, TwoGamesSynchroniseAfterTheirKeyedChecks) {
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("start " + std::to_string(round));
        const int first = freePort(true);
        int second = freePort(true);
        if (second == first) second = first + 1;
        const std::array<int, 2> ports = {first, second};
        Outcome outcomes[2];
        std::thread other([&] { outcomes[1] = startMatch(ports, 1, roomKey(), 120, 6s); });
        outcomes[0] = startMatch(ports, 0, roomKey(), 120, 6s);
        other.join();
        for (const Outcome& outcome : outcomes) {
            ASSERT_TRUE(outcome.reached && outcome.same) << "the keyed checks pass";
            EXPECT_TRUE(outcome.running) << "the keyed sessions synchronise";
            EXPECT_EQ(outcome.frames, 120);
        }
    }
}
} // namespace
