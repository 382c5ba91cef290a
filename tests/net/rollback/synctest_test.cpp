// The sync test session: every frame rolled back and replayed on one machine. A game that
// replays the same raises nothing; one that lets a value from outside its state leak in is
// caught, and every state block it was lent goes back.

#include "support/session_harness.h"

#include <cstdlib>

namespace rollback_test {
namespace {
// Holds what the capture-less callbacks need, reached through the static current pointer because
// they cannot capture the run.
struct SyncTestRun {
    TestGame game;
    std::vector<GGPOEvent> events;
    // State blocks saved but not yet freed; play requires zero after close.
    int live = 0;
    // Counts only frames stepped inside advance_frame, that is the session's replays; play's own
    // steps are not counted.
    int advances = 0;
    GGPOSession* session = nullptr;

    static SyncTestRun* current;
    explicit SyncTestRun(bool nondeterministic) : game(2, nondeterministic) {}
};
SyncTestRun* SyncTestRun::current = nullptr;

GGPOSessionCallbacks syncTestCallbacks() {
    GGPOSessionCallbacks cb{};
    cb.begin_game = [](const char*) { return true; };
    // Copies the whole game state into a malloc'd block that free_buffer releases with std::free,
    // along with the game's checksum for the session to compare on replay.
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
        SyncTestRun& run = *SyncTestRun::current;
        auto* block = static_cast<TestGame::State*>(std::malloc(sizeof(TestGame::State)));
        *block = run.game.state;
        *buffer = reinterpret_cast<unsigned char*>(block);
        *length = sizeof *block;
        *checksum = run.game.checksum();
        run.live++;
        return true;
    };
    // The length is ignored because every block is one whole TestGame::State.
    cb.load_game_state = [](unsigned char* buffer, int) {
        SyncTestRun::current->game.state = *reinterpret_cast<TestGame::State*>(buffer);
        return true;
    };
    cb.free_buffer = [](void* buffer) {
        std::free(buffer);
        SyncTestRun::current->live--;
    };
    // During a replay the session asks for each frame again: inputs are fetched for that frame,
    // the game steps, and ggpo_advance_frame keeps the session's frame count in step.
    cb.advance_frame = [](int) {
        SyncTestRun& run = *SyncTestRun::current;
        uint32_t inputs[4] = {};
        int flags = 0;
        EXPECT_EQ(ggpo_synchronize_input(run.session, inputs, sizeof inputs, &flags), GGPO_OK);
        run.game.step(inputs);
        run.advances++;
        return ggpo_advance_frame(run.session) == GGPO_OK;
    };
    cb.on_event = [](GGPOEvent* event) {
        SyncTestRun::current->events.push_back(*event);
        return true;
    };
    return cb;
}

void play(SyncTestRun& run, int frames, int distance) {
    // This must be set before the session starts, since every callback reaches the run through it.
    SyncTestRun::current = &run;
    GGPOSessionCallbacks cb = syncTestCallbacks();
    // The last argument is the replay distance; the refusal test shows that 0 and anything above
    // GGPO_MAX_PREDICTION_FRAMES are rejected.
    ASSERT_EQ(ggpo_start_synctest(&run.session, &cb, "test", 2, 4, distance), GGPO_OK);
    GGPOPlayerHandle handles[2];
    for (int i = 0; i < 2; i++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.type = GGPO_PLAYERTYPE_LOCAL;
        // Player numbers start at 1.
        player.player_num = i + 1;
        ASSERT_EQ(ggpo_add_player(run.session, &player, &handles[i]), GGPO_OK);
    }
    // script(i, f) gives player i's input word at frame f, so synchronized inputs can be checked
    // against what was added.
    const InputScript script = randomScript(3);
    for (int f = 0; f < frames; f++) {
        for (int i = 0; i < 2; i++) {
            uint32_t word = script(i, f);
            // Each input is a single 4-byte word, matching the input size given at start.
            ASSERT_EQ(ggpo_add_local_input(run.session, handles[i], &word, 4), GGPO_OK);
        }
        uint32_t inputs[4] = {};
        // Inputs are checked to come back unchanged before the game steps with them.
        ASSERT_EQ(ggpo_synchronize_input(run.session, inputs, sizeof inputs, nullptr), GGPO_OK);
        ASSERT_EQ(inputs[0], script(0, f));
        ASSERT_EQ(inputs[1], script(1, f));
        run.game.step(inputs);
        ASSERT_EQ(ggpo_advance_frame(run.session), GGPO_OK);
        // Gives the session 16 ms of idle time each frame.
        ASSERT_EQ(ggpo_idle(run.session, 16), GGPO_OK);
    }
    EXPECT_EQ(ggpo_close_session(run.session), GGPO_OK);
    // Close must have handed every saved block back through free_buffer.
    EXPECT_EQ(run.live, 0) << "state blocks not given back";
}

TEST(SyncTest, ADeterministicGameReplaysEveryFrameWithoutComplaint) {
    SyncTestRun run(false);
    play(run, 300, 6);
    EXPECT_TRUE(run.events.empty());
    // Every frame from the sixth on was replayed six times over.
    EXPECT_EQ(run.advances, (300 - 6 + 1) * 6);
    // Replays load a saved state before stepping, so the game ends on frame 300 however often it
    // was replayed.
    EXPECT_EQ(run.game.state.frame, 300);
}

TEST(SyncTest, CatchesAGameThatDoesNotReplayTheSame) {
    // A game that does not replay the same, checked with distance 2: the first desync is reported
    // at frame 1 with two checksums that differ.
    SyncTestRun run(true);
    play(run, 50, 2);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events[0].code, GGPO_EVENTCODE_DESYNC);
    EXPECT_EQ(run.events[0].u.desync.frame, 1);
    EXPECT_NE(run.events[0].u.desync.local_checksum, run.events[0].u.desync.remote_checksum);
}

TEST(SyncTest, RefusesRemotePlayersAndOutOfRangeDistances) {
    GGPOSessionCallbacks cb = syncTestCallbacks();
    GGPOSession* session = nullptr;
    // Distance 0 is refused, distance 1 is accepted.
    EXPECT_EQ(ggpo_start_synctest(&session, &cb, "test", 2, 4, 0), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_start_synctest(&session, &cb, "test", 2, 4, GGPO_MAX_PREDICTION_FRAMES + 1),
              GGPO_ERRORCODE_INVALID_REQUEST);
    ASSERT_EQ(ggpo_start_synctest(&session, &cb, "test", 2, 4, 1), GGPO_OK);
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_REMOTE;
    player.player_num = 1;
    GGPOPlayerHandle handle;
    // The sync test takes only local players.
    EXPECT_EQ(ggpo_add_player(session, &player, &handle), GGPO_ERRORCODE_UNSUPPORTED);
    EXPECT_EQ(ggpo_close_session(session), GGPO_OK);
}
} // namespace
} // namespace rollback_test
