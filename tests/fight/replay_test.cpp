// Replays: every kind of match recorded and played back to the same final snapshot, tampered
// replays reported from where they stop matching, damaged files refused with a reason, the
// written document byte for byte, the size of a busy minute and the folder's limit.
#include "fight/replay_folder.h"
#include "fight/replay_playback.h"
#include "fight/replay_support.h"
#include "services/save.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace {
using namespace replay_test;
namespace fs = std::filesystem;

class ReplayTest : public ReplayFixture {
protected:
    // The replay as a file would hold it, read back.
    static Replay throughBytes(const Replay& replay) {
        Replay read;
        std::string problem;
        EXPECT_TRUE(read.loadFromBytes(replay.saveToBytes(), problem)) << problem;
        return read;
    }

    static ReplayCheck check(const Replay& replay) {
        ReplayCheck result;
        std::string problem;
        EXPECT_TRUE(checkReplay(replay, result, problem)) << problem;
        return result;
    }
};

// The online driver steps on guessed inputs and re-simulates from a snapshot when the real ones
// arrive: the recorder must end up with the confirmed inputs only.
Recorded recordWithRollbacks(const Player::Config& config) {
    auto game = std::make_unique<Game>();
    for (int i = 0; i < 2; i++)
        game->players[i].setConfig(config);
    game->init(2, 3, 10);
    ReplayRecorder recorder;
    recorder.start(*game, Replay::Online);
    std::deque<Game::SaveState> saved; // saved[k] is the state before frame (frame - saved.size() + k)
    int64_t frame = 0;
    const auto stepWith = [&](int64_t f, bool guessed) {
        game->players[0].input = script(f, 0);
        // The remote fighter's input is guessed as nothing until it arrives.
        game->players[1].input = guessed ? Button::Flag() : script(f, 1);
        saved.push_back(game->saveState());
        if (saved.size() > 8) saved.pop_front();
        recorder.advance(*game, f);
    };
    for (; frame < 2400; frame++) {
        stepWith(frame, true);
        if (frame % 5 != 4) continue;
        // The remote inputs of the last five frames arrive: back to the first and play them again.
        const int64_t back = frame - 4;
        game->loadState(saved[saved.size() - 5]);
        saved.resize(saved.size() - 5);
        for (int64_t f = back; f <= frame; f++)
            stepWith(f, false);
    }
    // The last frames were never confirmed.
    recorder.keep(frame - 3);
    Recorded result{recorder.replay, {}, -1};
    // The truth: the same match with the real inputs from the start.
    auto truth = std::make_unique<Game>();
    for (int i = 0; i < 2; i++)
        truth->players[i].setConfig(config);
    truth->init(2, 3, 10);
    for (int64_t f = 0; f < frame - 3; f++) {
        for (int i = 0; i < 2; i++)
            truth->players[i].input = script(f, i);
        truth->advanceFrame();
    }
    result.final = truth->saveState();
    result.winner = truth->state.matchOver ? truth->matchWinner() : -1;
    return result;
}

TEST_F(ReplayTest, EveryKindOfMatchPlaysBackToTheSameFinalSnapshot) {
    const struct {
        const char* name;
        std::function<Recorded()> play;
    } kinds[] = {
        {"local 2P", [&] { return record(config, 2, 6000, 10); }},
        {"local 4P", [&] { return record(config, 4, 6000, 10); }},
        {"versus the computer",
         [&] {
             return record(config, 2, 6000, 10, {0, 8});
         }},
        {"two computers",
         [&] {
             return record(config, 2, 3000, 10, {3, 8});
         }},
        {"online, with rollbacks", [&] { return recordWithRollbacks(config); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Recorded recorded = kind.play();
        ASSERT_GT(recorded.replay.frames(), 1000);
        const Replay replay = throughBytes(recorded.replay);
        ASSERT_EQ(replay, recorded.replay);
        const ReplayCheck result = check(replay);
        EXPECT_TRUE(result.fingerprintMatches);
        EXPECT_FALSE(result.mismatch) << result.mismatch->text();
        EXPECT_EQ(result.frames, replay.frames());
        EXPECT_TRUE(sim::sameSnapshot(result.final, recorded.final));
        EXPECT_EQ(result.winner, recorded.winner);
    }
}

TEST_F(ReplayTest, AScriptedMatchReachesItsEndAndTheReplayKnowsTheWinner) {
    // Strong hits and short rounds: the match ends inside the recording, so its result is known.
    const Recorded recorded = record(config, 2, 20000, 10);
    ASSERT_GE(recorded.winner, 0) << "the script should finish a match";
    const ReplayCheck result = check(throughBytes(recorded.replay));
    EXPECT_EQ(result.winner, recorded.winner);
}

TEST_F(ReplayTest, ChangedInputsAreReportedFromTheFirstFrameNoChecksumVouchesFor) {
    const Recorded recorded = record(config, 2, 1500, 99);
    // Changed on disk: fighter 0 jumps and kicks for a while from frame 500 (in round 1's fight).
    Replay changed = recorded.replay;
    for (int64_t f = 500; f < 530; f++)
        changed.inputs[static_cast<size_t>(f * 2)] = sim::press(f % 2 ? "uC" : "u").toWord();
    const ReplayCheck result = check(throughBytes(changed));
    ASSERT_TRUE(result.mismatch);
    EXPECT_EQ(result.mismatch->frame, 480) << "the checksum after frame 480 still matches";
    EXPECT_EQ(result.mismatch->round, 1);
    EXPECT_EQ(result.mismatch->text(), "this replay no longer matches from round 1, frame 480");
    EXPECT_TRUE(result.fingerprintMatches);
}

TEST_F(ReplayTest, AMismatchInALaterRoundNamesThatRoundAndTheFrameInIt) {
    const Recorded recorded = record(config, 2, 4000, 10);
    // Round 2 starts after round 1's 13 seconds and its 241 frames after the end, or sooner on a
    // knock-out: find it by playing, then change an input in its fight.
    ReplayPlayback playback;
    std::string problem;
    ASSERT_TRUE(playback.start(recorded.replay, problem)) << problem;
    while (playback.game().state.round < 2 && playback.step()) {
    }
    const int64_t roundStart = playback.frame();
    ASSERT_LT(roundStart, 3000);
    Replay changed = recorded.replay;
    const int64_t at = roundStart + 400;
    for (int64_t f = at; f < at + 30; f++)
        changed.inputs[static_cast<size_t>(f * 2 + 1)] = sim::press(f % 2 ? "uC" : "u").toWord();
    const ReplayCheck result = check(changed);
    ASSERT_TRUE(result.mismatch);
    EXPECT_EQ(result.mismatch->round, 2);
    EXPECT_GT(result.mismatch->frame, at - 60);
    EXPECT_LE(result.mismatch->frame, at);
    EXPECT_EQ(result.mismatch->frame % 60, 0);
    EXPECT_EQ(result.mismatch->roundFrame, result.mismatch->frame - roundStart);
}

TEST_F(ReplayTest, ChangedMoveDataIsNamedBeforePlayingAndCaughtByTheChecksums) {
    const Recorded recorded = record(config, 2, 1500, 99);
    // Walking forwards now goes a little further each step.
    Animation& walk = *g::save.animationCache.at(std::string("sim_") + Move::String[Move::WalkForwards]);
    walk.keyFrames[0].impulse.x += 0.5f;
    const ReplayCheck result = check(recorded.replay);
    walk.keyFrames[0].impulse.x -= 0.5f;
    EXPECT_FALSE(result.fingerprintMatches);
    ASSERT_TRUE(result.mismatch) << "the script walks forwards";
    EXPECT_LT(result.mismatch->frame, 1500);
    EXPECT_TRUE(check(recorded.replay).fingerprintMatches);
}

TEST_F(ReplayTest, TheDocumentIsCompactSortedJsonWithInputsAsRuns) {
    Replay replay;
    replay.gameVersion = "0.1.0";
    replay.fingerprint = 0x0123456789abcdefull;
    replay.date = "2026-12-14T19:40:05Z";
    replay.fighters = {{"{}", 0, 0, 0}, {"{\"clothes\":[]}", 1, 1, 5}};
    replay.inputs = {0, 16, 0, 16, 0, 0, 2, 0, 2, 0};
    replay.winner = 1;
    EXPECT_EQ(
        replay.saveToDocument(),
        R"({"checksums":[],"date":"2026-12-14T19:40:05Z","fighters":[{"config":"{}","cpu":0,"seat":0,"team":0},)"
        R"({"config":"{\"clothes\":[]}","cpu":5,"seat":1,"team":1}],"fingerprint":"0123456789abcdef","format":1,)"
        R"("frames":5,"inputs":[[0,3,2,2],[16,2,0,3]],"kind":"local","roundTime":99,"roundsToWin":3,)"
        R"("version":"0.1.0","winner":1})");
    const std::string bytes = replay.saveToBytes();
    EXPECT_EQ(bytes.substr(0, 16), "skirmora-replay\n");
    EXPECT_EQ(throughBytes(replay), replay);
}

TEST_F(ReplayTest, DamagedOrInconsistentReplaysAreRefusedWithAReasonAndChangeNothing) {
    const Replay good = record(config, 2, 200, 99).replay;
    const std::string bytes = good.saveToBytes();
    std::string document = good.saveToDocument();
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = document;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        bool whole; // a whole file, or the document inside it
    } cases[] = {
        {"empty", "", true},
        {"another file", "{\"format\":1}", true},
        {"trailing bytes", bytes + "x", true},
        {"bad format", edit("\"format\":1", "\"format\":2"), false},
        {"not JSON", document.substr(0, document.size() / 2), false},
        {"more frames than inputs", edit("\"frames\":200", "\"frames\":201"), false},
        {"fewer frames than inputs", edit("\"frames\":200", "\"frames\":199"), false},
        {"absurd length", edit("\"frames\":200", "\"frames\":99999999999"), false},
        {"frames as text", edit("\"frames\":200", "\"frames\":\"200\""), false},
        {"a checksum too many", edit("\"checksums\":[", "\"checksums\":[\"0000000000000000\","), false},
        {"a checksum that is not hex", edit("\"checksums\":[\"", "\"checksums\":[\"x"), false},
        {"a word beyond the buttons", edit("\"inputs\":[[", "\"inputs\":[[512,0,"), false},
        {"an empty run", edit("\"inputs\":[[", "\"inputs\":[[0,0,"), false},
        {"a negative run", edit("\"inputs\":[[", "\"inputs\":[[0,-1,"), false},
        {"three fighters", edit("\"inputs\":[", "\"inputs\":[[0,200],"), false},
        {"an unknown kind", edit("\"kind\":\"local\"", "\"kind\":\"training\""), false},
        {"a winner beyond the teams", edit("\"winner\":", "\"winner\":7,\"x\":"), false},
        {"a seat beyond four", edit("\"seat\":-1", "\"seat\":9"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replay replay = good;
        std::string problem;
        const bool read =
            c.whole ? replay.loadFromBytes(c.text, problem) : replay.loadFromDocument(c.text, problem);
        EXPECT_FALSE(read);
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(replay, good);
    }
    // Every cut of the file is refused, and a flipped bit anywhere is refused or (in the padding
    // bits of the stream's last byte) changes nothing: zlib's check sees every other change.
    for (size_t size = 0; size < bytes.size(); size++) {
        Replay replay = good;
        std::string problem;
        ASSERT_FALSE(replay.loadFromBytes(std::string_view(bytes).substr(0, size), problem)) << size;
        EXPECT_FALSE(problem.empty());
    }
    for (size_t at = 0; at < bytes.size(); at++) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        Replay replay;
        std::string problem;
        if (replay.loadFromBytes(flipped, problem))
            ASSERT_EQ(replay, good) << at;
        else
            ASSERT_FALSE(problem.empty()) << at;
    }
}

TEST_F(ReplayTest, ABusyMinuteOfTwoFightersStaysUnderTwentyKilobytes) {
    // The script changes both fighters' buttons every four frames, busier than a real player;
    // the computer at the top level is measured too.
    for (const std::vector<int>& cpus : {std::vector<int>{}, std::vector<int>{8, 8}}) {
        const Replay replay = record(config, 2, 3600, 99, cpus).replay;
        ASSERT_EQ(replay.frames(), 3600);
        const size_t bytes = replay.saveToBytes().size();
        RecordProperty(cpus.empty() ? "script_bytes_per_minute" : "cpu_bytes_per_minute",
                       std::to_string(bytes));
        EXPECT_LE(bytes, 20u * 1024) << (cpus.empty() ? "scripted" : "computers");
    }
}

TEST_F(ReplayTest, TheFolderKeepsItsNewestReplaysUpToItsSetting) {
    Replay replay = record(config, 2, 100, 99).replay;
    writeTextFile("save/replays.json", R"({"keep":3})");
    EXPECT_EQ(ReplayFolder::keep(), 3);
    const char* const dates[] = {"2026-12-14T19:40:05Z", "2026-12-14T19:40:05Z", "2026-12-14T19:41:00Z",
                                 "2026-12-13T08:00:00Z", "2026-12-15T00:00:00Z"};
    for (const char* date : dates) {
        replay.date = date;
        EXPECT_FALSE(ReplayFolder::save(replay).empty());
    }
    std::vector<std::string> names;
    for (const fs::path& path : ReplayFolder::list())
        names.push_back(path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"20261215-000000-local.replay", "20261214-194100-local.replay",
                                               "20261214-194005-local~1.replay"}));
    for (const char* bad : {R"({"keep":0})", R"({"keep":"3"})", "not json", R"({"keep":100000})"}) {
        writeTextFile("save/replays.json", bad);
        EXPECT_EQ(ReplayFolder::keep(), ReplayFolder::DefaultKeep) << bad;
    }
}

TEST_F(ReplayTest, AReplayThatCannotBeWrittenIsReportedAndTheRecorderCarriesOn) {
    // The folder's place is taken by a file: nothing can be written there.
    writeTextFile("save/replays", "in the way");
    auto game = std::make_unique<Game>();
    for (int i = 0; i < 2; i++)
        game->players[i].setConfig(config);
    game->init(2);
    ReplayRecorder recorder;
    recorder.start(*game, Replay::Local);
    for (int f = 0; f < 100; f++)
        recorder.advance(*game);
    EXPECT_TRUE(recorder.save(*game).empty());
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(game->state.timer, game->roundStartTimer() - 100);
}
} // namespace
