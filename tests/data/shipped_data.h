#pragma once
// Where the tests of the shipped content find it: the data set and the ready-made fighters that
// the set-up assembles into runtime/ of the checkout. A missing data set is a failure, never a
// skip: the game must start with its own content.

#include "fight/player.h"
#include "model/animation.h"
#include "model/move.h"
#include "model/player_config.h"
#include "services/save.h"
#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace shipped {

inline std::filesystem::path runtimeDir() {
    return std::filesystem::path(SKIRMORA_SOURCE_DIR) / "runtime";
}
inline std::filesystem::path dataDir() {
    return runtimeDir() / "data";
}
inline std::filesystem::path movesDir() {
    return dataDir() / "moves";
}
inline std::filesystem::path fightersDir() {
    return runtimeDir() / "fighters";
}

// A throw-away working directory whose data/ is the shipped data set, so a store built or
// asked there loads exactly what the game loads.
class DataWorkDir : public StoreWorkDir {
public:
    DataWorkDir() {
        std::error_code error;
        std::filesystem::create_directory_symlink(dataDir(), root() / "data", error);
    }
};

// The move files by name (file name without extension), in name order.
inline std::vector<std::string> moveNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(movesDir(), error))
        names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// player0.json, player1.json ... up to the first gap.
inline std::vector<PlayerConfig> fighters() {
    std::vector<PlayerConfig> all;
    for (int i = 0;; ++i) {
        const auto path = fightersDir() / ("player" + std::to_string(i) + ".json");
        if (!std::filesystem::exists(path)) break;
        PlayerConfig config;
        config.loadFromFile(path.string());
        all.push_back(config);
    }
    return all;
}

// Attacks thrown standing or crouching, the follow-ups of target combos included.
inline bool isGroundStrike(const Animation& a) {
    namespace c = MoveCategory;
    const bool attack = a.category == c::Normal || a.category == c::CommandNormal ||
                        a.category == c::Special || a.category == c::Super;
    const bool ground = !a.customFrom.empty() || a.from[c::Stand] || a.from[c::Crouch];
    return attack && ground && a.getStartup() >= 0;
}

// Starts a move the way a cancel does, from a standstill: its first frame plays on the next step.
inline void startMove(Player& p, int slot) {
    p.state.moveIndex = slot;
    p.state.moveFrame = -1;
    p.state.velocity = {};
}

// A suite that plays the ready-made fighters. The global store was built in a folder without
// data, so the shipped moves are loaded into it by path for the suite, and taken out after it so
// later suites in the same process see only their own.
class FightersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DataWorkDir dir;
        for (const std::string& name : moveNames())
            if (g::save.getAnimation("data/moves/" + name + ".json")) loaded.push_back(name);
        roster = fighters();
    }
    static void TearDownTestSuite() {
        for (const std::string& name : loaded)
            g::save.animationCache.erase(name);
        loaded.clear();
        roster.clear();
    }
    void SetUp() override {
        ASSERT_FALSE(loaded.empty()) << movesDir() << " holds no moves: assemble the data set first";
        ASSERT_GE(roster.size(), 6u) << "ready-made fighters missing in " << fightersDir();
    }

    static inline std::vector<std::string> loaded;
    static inline std::vector<PlayerConfig> roster;
};

} // namespace shipped
