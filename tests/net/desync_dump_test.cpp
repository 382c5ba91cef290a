// Desync records: peers on the in-memory network play the real match, one peer's match is changed
// behind the session's back, and each peer writes the state of the first differing frame with
// the inputs before it; the online driver's log callback writes the same kind of file from its
// snapshot; the folder keeps the newest records.
#include "data/shipped_data.h"
#include "net/desync_dump.h"
#include "net/match_game_adapter.h"
#include "net/net_game.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using namespace rollback_test;

// Lists the folder's entries in name order, so a single written record can be compared as a
// one-element list and the last element is the newest. The error_code overload makes a missing
// folder give an empty list rather than throw.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Parsing with exceptions off turns unreadable text into a discarded value, so a bad file fails
// the later is_object check instead of aborting the test.
nlohmann::json readJson(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// Two lowercase hex digits per byte, in order; for example bytes 0x0a, 0xff give "0aff". The
// three-char buffer holds the two digits and the terminator.
std::string hex(const uint8_t* bytes, size_t size) {
    std::string out;
    char pair[3];
    for (size_t k = 0; k < size; k++) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[k]);
        out += pair;
    }
    return out;
}

class DesyncDumpTest : public shipped::FightersTest {
protected:
    // The process id keeps parallel test processes apart. SetUp and TearDown remove the folder, so
    // each test starts without it and leaves nothing behind.
    fs::path folder = fs::temp_directory_path() / ("skirmora_desync_" + std::to_string(getpid()));
    void SetUp() override {
        shipped::FightersTest::SetUp();
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DesyncDumpTest, EachPeerWritesTheFirstDifferingFrameWithTheInputsBeforeIt) {
    MatchOptions options;
    options.link.latencyMs = 30;
    options.link.jitterMs = 10;
    options.predictionMask = 0xF;
    const std::vector<Player::Config> fighters = {roster[1], roster[2]};
    options.makeGame = [&](int peer) {
        auto game = std::make_unique<MatchGameAdapter>(fighters, 3, 99);
        // Peer 1's left fighter loses a point of health nobody dealt.
        if (peer == 1)
            game->afterStep = [](Game& match, int32_t frame) {
                if (frame == 300) match.players[0].state.health -= 1;
            };
        return game;
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(420));
    for (auto& peer : match.peers) {
        SCOPED_TRACE("peer " + std::to_string(peer->index));
        const GGPOEvent* desync = nullptr;
        for (const GGPOEvent& e : peer->events)
            if (!desync && e.code == GGPO_EVENTCODE_DESYNC) desync = &e;
        ASSERT_NE(desync, nullptr);
        const int32_t frame = desync->u.desync.frame;
        // The reported desync frame must fall after the change and no later than frame 331.
        EXPECT_GT(frame, 300);
        EXPECT_LE(frame, 331);
        // Each peer logged exactly one state block, the one for the desync frame.
        ASSERT_EQ(peer->logged.size(), 1u);
        const std::vector<uint8_t>& block = peer->logged[0].second;
        ASSERT_EQ(block.size(), sizeof(MatchGameAdapter::Block));
        MatchGameAdapter::Block state;
        // Copying the bytes gives a properly aligned Block to read, rather than casting the
        // vector's storage.
        std::memcpy(static_cast<void*>(&state), block.data(), sizeof state);
        ASSERT_EQ(state.frame, frame);

        DesyncDump::Record record;
        record.frame = frame;
        record.checksum = desync->u.desync.local_checksum;
        record.remoteChecksum = desync->u.desync.remote_checksum;
        record.remotePlayer = desync->u.desync.player;
        record.playerCount = 2;
        record.match = state.match;
        record.snapshot = block;
        // The InputFrames frames just before the desync frame, oldest first, taken from each
        // peer's own inputs. The last two slots are zero because playerCount is 2.
        for (int32_t f = frame - DesyncDump::InputFrames; f < frame; f++)
            record.inputs.push_back({match.peers[0]->inputAt[static_cast<size_t>(f)],
                                     match.peers[1]->inputAt[static_cast<size_t>(f)], 0, 0});
        // Each peer writes into its own subfolder, so the two records can be read apart
        // afterwards.
        const fs::path own = folder / ("peer" + std::to_string(peer->index));
        const fs::path written = DesyncDump::write(own, record);
        ASSERT_EQ(filesIn(own), std::vector<fs::path>{written});
        const std::string name = written.filename().string();
        EXPECT_NE(name.find("-frame" + std::to_string(frame) + ".json"), std::string::npos) << name;
        // The name is a fixed-width timestamp plus the frame number. The pattern string is 26
        // characters, so frame 305 gives a 29-character name.
        EXPECT_EQ(name.size(),
                  std::string("20261214-231500-frame.json").size() + std::to_string(frame).size());

        const nlohmann::json file = readJson(written);
        ASSERT_TRUE(file.is_object()) << name;
        EXPECT_EQ(file["frame"], frame);
        EXPECT_EQ(file["checksum"], record.checksum);
        EXPECT_EQ(file["remoteChecksum"], record.remoteChecksum);
        // remotePlayer is the other side's player number: peer 0 reports player 2, and peer 1
        // reports player 1.
        EXPECT_EQ(file["remotePlayer"], peer->index == 0 ? 2 : 1);
        EXPECT_EQ(file["snapshot"], hex(block.data(), block.size()));
        EXPECT_EQ(file["match"]["players"][0]["health"], state.match.players[0].health);
        EXPECT_EQ(file["match"]["round"], state.match.state.round);
        ASSERT_EQ(file["inputs"].size(), static_cast<size_t>(DesyncDump::InputFrames));
        EXPECT_EQ(file["inputs"][0]["frame"], frame - DesyncDump::InputFrames);
        // Index 29 is taken as the last entry, so these checks assume InputFrames is 30: the first
        // entry is frame minus InputFrames, and the last is the frame before the desync.
        EXPECT_EQ(file["inputs"][29]["frame"], frame - 1);
        for (int p : {0, 1})
            EXPECT_EQ(file["inputs"][29]["players"][p],
                      match.peers[static_cast<size_t>(p)]->inputAt[static_cast<size_t>(frame - 1)]);
    }
    // The two records show the fault: the same frame, and the changed fighter's health apart.
    const nlohmann::json a = readJson(filesIn(folder / "peer0").front());
    const nlohmann::json b = readJson(filesIn(folder / "peer1").front());
    EXPECT_EQ(a["frame"], b["frame"]);
    // Peer 1's fighter is one point lower, the point taken at frame 300.
    EXPECT_EQ(a["match"]["players"][0]["health"].get<int>() - 1,
              b["match"]["players"][0]["health"].get<int>());
    EXPECT_EQ(a["inputs"], b["inputs"]);
    EXPECT_TRUE(match.closeCleanly());
}

// The driver's own callback: its snapshot, the desync event's figures and its ring of inputs.
TEST_F(DesyncDumpTest, TheOnlineDriverWritesItsSnapshotIntoTheDesyncFolder) {
    // The driver's globals are saved here and restored before any ASSERT can return early, so
    // later tests see them unchanged.
    const fs::path before = NetGame::desyncFolder;
    const int32_t players = NetGame::game.playerCount;
    NetGame::desyncFolder = folder;
    NetGame::game.playerCount = 2;
    NetGame::Snapshot snapshot;
    snapshot.match = Game().saveState();
    snapshot.match.players[1].health = 64;
    snapshot.frame = 77;
    GGPOEvent event{};
    event.code = GGPO_EVENTCODE_DESYNC;
    event.u.desync.frame = 77;
    event.u.desync.player = 2;
    event.u.desync.local_checksum = 5;
    event.u.desync.remote_checksum = 1234;
    // Stderr is captured to check that the driver reports where it wrote the record.
    testing::internal::CaptureStderr();
    NetGame::onEvent(&event);
    char name[] = "desync-77";
    // Not one of the driver's snapshots: nothing is written.
    std::vector<unsigned char> wrong(sizeof snapshot + 1);
    EXPECT_FALSE(NetGame::logGameState(name, wrong.data(), static_cast<int>(wrong.size())));
    EXPECT_TRUE(filesIn(folder).empty());
    EXPECT_TRUE(NetGame::logGameState(name, reinterpret_cast<unsigned char*>(&snapshot), sizeof snapshot));
    const std::string said = testing::internal::GetCapturedStderr();
    // Restoring here, ahead of the assertions below, means a failing ASSERT still leaves the
    // globals as they were.
    NetGame::desyncFolder = before;
    NetGame::game.playerCount = players;
    const std::vector<fs::path> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NetGame::desyncRecord(), files[0]);
    EXPECT_NE(said.find(files[0].string()), std::string::npos) << said;
    const nlohmann::json file = readJson(files[0]);
    EXPECT_EQ(file["frame"], 77);
    EXPECT_EQ(file["remoteChecksum"], 1234);
    EXPECT_EQ(file["remotePlayer"], 2);
    EXPECT_EQ(file["match"]["players"][1]["health"], 64);
    // The snapshot is stored as hex, two characters per byte of the Snapshot.
    EXPECT_EQ(file["snapshot"].get<std::string>().size(), 2 * sizeof snapshot);
    NetGame::watch.reset();
}

// The names sort by age: the newest KeptFiles records stay, other files are left alone.
TEST_F(DesyncDumpTest, TheFolderKeepsTheNewestRecords) {
    fs::create_directories(folder);
    struct Case {
        int old;
        size_t kept;
    };
    // Each case gives the number of old records and the number of .json files expected after one
    // more is written. For example, 25 old plus 1 new is 26, and 20 remain.
    for (const Case c : {Case{0, 1}, Case{18, 19}, Case{19, 20}, Case{25, 20}}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (int k = 0; k < c.old; k++) {
            char name[64];
            // Old names use the same pattern but an earlier date, with the seconds set to k. They
            // therefore sort before the new record, and the k == 0 file is the oldest.
            std::snprintf(name, sizeof name, "20000101-0000%02d-frame%d.json", k, k);
            std::ofstream(folder / name) << "{}";
        }
        // A file that is not a record must survive the pruning.
        std::ofstream(folder / "notes.txt") << "mine";
        DesyncDump::Record record;
        record.frame = 9;
        const fs::path written = DesyncDump::write(folder, record);
        ASSERT_FALSE(written.empty());
        std::vector<fs::path> records;
        for (const fs::path& p : filesIn(folder))
            if (p.extension() == ".json") records.push_back(p);
        EXPECT_EQ(records.size(), c.kept) << c.old << " old records";
        // The record just written sorts last, so it is never the one pruned.
        EXPECT_EQ(records.back(), written);
        EXPECT_TRUE(fs::exists(folder / "notes.txt"));
        // Once the count passes KeptFiles, the oldest record, at second 00, must be gone.
        if (c.old + 1 > static_cast<int>(DesyncDump::KeptFiles)) {
            EXPECT_FALSE(fs::exists(folder / "20000101-000000-frame0.json")) << c.old << " old records";
        }
    }
}
} // namespace
