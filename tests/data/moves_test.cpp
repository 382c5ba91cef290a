// The shipped move set, loaded by a store the way the game loads it: every file loads, bodies
// can be hit, neutral moves can be cancelled into attacks, the knock-down fits the simulation's
// frame limits, sounds exist, and the frame data reads like a fighting game's.

#include "data/shipped_data.h"
#include "model/animation.h"
#include "model/move.h"
#include "services/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

class ShippedMoves : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(std::filesystem::is_directory(shipped::movesDir()))
            << shipped::movesDir() << " is missing: assemble the data set (tools/make_data.sh) first";
        for (const auto& [path, texture] : g::save.textureCache)
            globalTextures.insert(path);
        shipped::DataWorkDir dir;
        store = std::make_unique<SaveManager>();
    }
    static void TearDownTestSuite() {
        store.reset();
        // Clothing takes its textures from the global store: forget the shipped ones again so
        // that later tests in this process see only their own files under the same paths.
        std::erase_if(g::save.textureCache,
                      [](const auto& entry) { return !globalTextures.count(entry.first); });
    }
    void SetUp() override { ASSERT_NE(store, nullptr) << "the shipped data set did not load"; }

    static const Animation& move(const std::string& name) {
        const Animation* a = store->getAnimation(name);
        if (!a) {
            ADD_FAILURE() << "no move " << name;
            static const Animation none;
            return none;
        }
        return *a;
    }

    static std::unique_ptr<SaveManager> store;
    static std::set<std::string> globalTextures;
};

std::unique_ptr<SaveManager> ShippedMoves::store;
std::set<std::string> ShippedMoves::globalTextures;

bool isAttack(const Animation& a) {
    return a.category >= MoveCategory::Normal && a.category < MoveCategory::Total;
}

TEST_F(ShippedMoves, EveryFileLoadsAndTheSetIsComplete) {
    const auto names = shipped::moveNames();
    std::set<int> attackCategories;
    int attacks = 0;
    for (const std::string& name : names) {
        Animation a;
        EXPECT_TRUE(a.loadFromFile(shipped::movesDir() / (name + ".json"))) << name << ".json does not load";
        EXPECT_NE(store->getAnimation(name), nullptr) << name << " is not in the store";
        EXPECT_GT(a.getFrameCount(), 0) << name << " has no frames";
        if (isAttack(a)) {
            ++attacks;
            attackCategories.insert(a.category);
            EXPECT_GE(a.getStartup(), 0) << name << " is an attack without a hit box";
        }
    }
    for (int stance = 0; stance < MoveCategory::Normal; ++stance)
        EXPECT_EQ(move(Move::String[stance]).category, stance) << Move::String[stance];
    EXPECT_GE(attacks, 30);
    EXPECT_EQ(attackCategories.size(), std::size_t(MoveCategory::Total - MoveCategory::Normal));
}

TEST_F(ShippedMoves, UprightBodiesCanBeHit) {
    // Only a body on its way down or lying (the knock-down and the get-up keep their
    // invulnerable frames) may go without hurt boxes; anything with its head up can be hit.
    for (const std::string& name : shipped::moveNames()) {
        if (name == "KnockDown" || name == "GetUp") continue;
        const Animation& a = move(name);
        for (int k = 0; k < a.getKeyFrameCount(); ++k) {
            const Frame& f = a.keyFrames[k];
            if (f.skeleton.joints[0].y > 40) {
                EXPECT_FALSE(f.hurtBoxes.empty()) << name << " keyframe " << k << " cannot be hit";
            }
        }
    }
}

TEST_F(ShippedMoves, NeutralMovesCanBeCancelledIntoAttacks) {
    for (const char* name : {"Stand", "Crouch", "WalkForwards", "WalkBackwards"}) {
        const Animation& a = move(name);
        for (int f = 0; f < a.getFrameCount(); ++f)
            EXPECT_TRUE(a.getFrame(f).cancel) << name << " frame " << f;
    }
    // Jumps: from the frame after take-off on, air attacks may start.
    for (const char* name : {"Jump", "JumpForwards", "JumpBackwards"}) {
        const Animation& a = move(name);
        int takeOff = -1;
        for (int f = 0; f < a.getFrameCount() && takeOff < 0; ++f)
            if (a.getFrame(f).impulse.y > 0) takeOff = f;
        ASSERT_GE(takeOff, 1) << name << " never leaves the ground";
        for (int f = takeOff + 1; f < a.getFrameCount(); ++f)
            EXPECT_TRUE(a.getFrame(f).cancel) << name << " frame " << f;
    }
}

TEST_F(ShippedMoves, KnockDownPlaysOutWithinTheLyingLimit) {
    // Lying holds the move at frame 15: a longer knock-down would never finish, so a fallen
    // fighter would never hand over to its partner.
    const Animation& knockDown = move("KnockDown");
    EXPECT_GE(knockDown.getFrameCount(), 12);
    EXPECT_LE(knockDown.getFrameCount(), 15);
}

TEST_F(ShippedMoves, KeyframeSoundsAreInTheStore) {
    for (const std::string& name : shipped::moveNames()) {
        for (const Frame& f : move(name).keyFrames) {
            if (!f.sound.empty()) {
                EXPECT_NE(store->getSound(f.sound), nullptr) << name << " plays missing " << f.sound;
            }
        }
    }
}

TEST_F(ShippedMoves, TargetCombosFollowExistingMoves) {
    int chains = 0;
    for (const std::string& name : shipped::moveNames()) {
        const Animation& a = move(name);
        if (a.customFrom.empty()) continue;
        ++chains;
        EXPECT_NE(store->getAnimation(a.customFrom), nullptr) << name << " follows missing " << a.customFrom;
    }
    EXPECT_GE(chains, 2);
}

TEST_F(ShippedMoves, FrameDataReadsLikeAFightingGame) {
    struct Case {
        const char* name;
        int minStartup, maxStartup;
        int minOnBlock, maxOnBlock;
    };
    const Case cases[] = {
        {"Jab", 3, 5, -2, 2},        {"CrouchJab", 3, 5, -2, 2},         {"SnapKick", 3, 5, -2, 2},
        {"CrouchKick", 3, 5, -2, 2}, {"Haymaker", 8, 15, -30, -1},       {"Roundhouse", 8, 15, -30, -1},
        {"Sweep", 8, 15, -30, -1},   {"CrouchUppercut", 8, 15, -30, -1},
    };
    for (const Case& c : cases) {
        const Animation& a = move(c.name);
        EXPECT_GE(a.getStartup(), c.minStartup) << c.name;
        EXPECT_LE(a.getStartup(), c.maxStartup) << c.name;
        EXPECT_GE(a.getOnBlock(), c.minOnBlock) << c.name;
        EXPECT_LE(a.getOnBlock(), c.maxOnBlock) << c.name;
    }
    // Supers hit hardest; every other attack stays below the weakest super.
    int weakestSuper = 1000, strongestOther = 0;
    for (const std::string& name : shipped::moveNames()) {
        const Animation& a = move(name);
        if (!isAttack(a)) continue;
        if (a.category == MoveCategory::Super || a.category == MoveCategory::AirSuper)
            weakestSuper = std::min(weakestSuper, a.getDamage());
        else
            strongestOther = std::max(strongestOther, a.getDamage());
    }
    EXPECT_GT(weakestSuper, strongestOther);
}

} // namespace
