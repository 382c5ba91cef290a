/*
 * Exercises TrainingSettings three ways: writing and reading training.json directly, checking
 * which loaded values pass validation, and going through the global store's loadTrainingConfig and
 * saveTrainingConfig. Each test runs inside a StoreWorkDir, so relative save/ paths land in a
 * throw-away directory. The expected JSON texts show the format: compact, keys in alphabetical
 * order, and enums written as their numbers.
 */
#include "services/save.h"
#include "services/training_settings.h"
#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// Reads in binary and copies the raw buffer, so the comparison sees the file's exact bytes with no
// newline translation.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The exact text a default-constructed TrainingSettings writes: no spaces, sorted keys, and three
// empty recordings.
const char* const Defaults =
    R"({"boxes":true,"combo":true,"control":0,"cpuLevel":4,"dummySlot":-1,"frameMeter":true,"guard":0,)"
    R"("inputs":true,"moveData":true,"playbackLoop":true,"playbackSlot":0,"reaction":0,"reactionMove":17,)"
    R"("recordings":[[],[],[]],"stance":0})";

TEST(TrainingSettingsTest, WritesCompactSortedJsonAndReadsItBack) {
    StoreWorkDir dir;
    const fs::path file = dir.root() / "save/training.json";
    // The save/ folder already exists here, because StoreWorkDir writes save/addressService.
    EXPECT_TRUE(TrainingSettings().saveToFile(file));
    EXPECT_EQ(readText(file), Defaults);

    TrainingSettings changed;
    changed.boxes = false;
    // From the expected text below: GuardAfterFirstHit is written as 2, DoMove as 1, Playback as
    // 2, and RandomSlot as -1.
    changed.guard = TrainingSettings::GuardAfterFirstHit;
    changed.reaction = TrainingSettings::DoMove;
    changed.reactionMove = 20;
    changed.control = TrainingSettings::Playback;
    changed.playbackSlot = TrainingSettings::RandomSlot;
    changed.dummySlot = 29;
    changed.recordings[1] = {0, 8, 24, 511};
    ASSERT_TRUE(changed.saveToFile(file));
    EXPECT_EQ(readText(file),
              R"({"boxes":false,"combo":true,"control":2,"cpuLevel":4,"dummySlot":29,"frameMeter":true,)"
              R"("guard":2,"inputs":true,"moveData":true,"playbackLoop":true,"playbackSlot":-1,"reaction":1,)"
              R"("reactionMove":20,"recordings":[[],[0,8,24,511],[]],"stance":0})");
    TrainingSettings read;
    ASSERT_TRUE(read.loadFromFile(file));
    // Needs an operator== that also compares the recordings, so the round trip must restore every
    // field.
    EXPECT_EQ(read, changed);
}

// Each case layers one document over the defaults; what it may not take leaves the default.
TEST(TrainingSettingsTest, TakesOnlyValuesOfTheRightKindAndRange) {
    StoreWorkDir dir;
    const fs::path file = dir.root() / "save/training.json";
    // Each call starts from fresh defaults and ignores loadFromFile's result, so a rejected key
    // shows up as its default value.
    const auto load = [&](const std::string& text) {
        writeTextFile(file, text);
        TrainingSettings settings;
        settings.loadFromFile(file);
        return settings;
    };
    const TrainingSettings base;
    // Several keys are accepted together; guard 3 is in range, while 4 and -1 below are not.
    EXPECT_EQ(load(R"({"guard":3,"stance":2,"cpuLevel":8,"playbackLoop":false})").guard, 3);
    EXPECT_EQ(load(R"({"guard":4})").guard, base.guard);
    EXPECT_EQ(load(R"({"guard":-1})").guard, base.guard);
    // A whole number written as 1.0 is refused, so only integer JSON values are taken.
    EXPECT_EQ(load(R"({"guard":1.0})").guard, base.guard);
    // A value beyond the signed 64-bit range is refused rather than wrapped.
    EXPECT_EQ(load(R"({"stance":18446744073709551615})").stance, base.stance);
    // cpuLevel accepts 8 (case above) but refuses 0 and 9.
    EXPECT_EQ(load(R"({"cpuLevel":0})").cpuLevel, base.cpuLevel);
    EXPECT_EQ(load(R"({"cpuLevel":9})").cpuLevel, base.cpuLevel);
    // 16 is refused and 41 is kept.
    EXPECT_EQ(load(R"({"reactionMove":16})").reactionMove, base.reactionMove);
    EXPECT_EQ(load(R"({"reactionMove":41})").reactionMove, 41);
    // 30 is refused, while the first test saved and reloaded 29.
    EXPECT_EQ(load(R"({"dummySlot":30})").dummySlot, base.dummySlot);
    // With three recordings, slot 3 is out of range.
    EXPECT_EQ(load(R"({"playbackSlot":3})").playbackSlot, base.playbackSlot);
    EXPECT_EQ(load(R"({"boxes":0})").boxes, base.boxes);
    EXPECT_FALSE(load(R"({"playbackLoop":false})").playbackLoop);

    // A recording is taken whole or not at all.
    EXPECT_EQ(load(R"({"recordings":[[1,2],[3],[]]})").recordings[1], std::vector<uint32_t>{3});
    // 511 passed in the first test; 512 is out of range, so the whole first recording is dropped.
    EXPECT_TRUE(load(R"({"recordings":[[1,512]]})").recordings[0].empty());
    EXPECT_TRUE(load(R"({"recordings":[[1,-1]]})").recordings[0].empty());
    EXPECT_TRUE(load(R"({"recordings":[[1,2.0]]})").recordings[0].empty());
    EXPECT_TRUE(load(R"({"recordings":[[1,18446744073709551615]]})").recordings[0].empty());
    // i runs from 0 to RecordingFrames inclusive, which gives RecordingFrames + 1 entries, one
    // more than allowed.
    std::string tooLong = R"({"recordings":[[)";
    for (int i = 0; i <= TrainingSettings::RecordingFrames; i++)
        tooLong += (i ? ",0" : "0");
    EXPECT_TRUE(load(tooLong + "]]}").recordings[0].empty());
    // An object in place of the array of arrays leaves all recordings at their defaults.
    EXPECT_EQ(load(R"({"recordings":{"0":[1]}})").recordings, base.recordings);
}

TEST(TrainingSettingsTest, TheStoreKeepsDefaultsForAMissingOrDamagedFileAndSavesWhatChanged) {
    StoreWorkDir dir;
    // g::save is process-wide, so its training settings are saved here and put back at the end for
    // other tests.
    const TrainingSettings before = g::save.training;
    g::save.loadTrainingConfig();
    EXPECT_EQ(g::save.training, TrainingSettings());

    // A relative path works because StoreWorkDir made the temporary directory current; this text
    // is not valid JSON.
    writeTextFile("save/training.json", "[not an object");
    g::save.loadTrainingConfig();
    EXPECT_EQ(g::save.training, TrainingSettings());

    g::save.training.frameMeter = false;
    g::save.training.recordings[2] = {4, 4, 5};
    ASSERT_TRUE(g::save.saveTrainingConfig());
    // Resetting before the reload means the checked values can only come from the file.
    g::save.training = TrainingSettings();
    g::save.loadTrainingConfig();
    EXPECT_FALSE(g::save.training.frameMeter);
    EXPECT_EQ(g::save.training.recordings[2], (std::vector<uint32_t>{4, 4, 5}));
    g::save.training = before;
}
} // namespace
