// Recorded motions as the move matcher sees them: where a recording ends, and which custom
// slots clash (the same motion, or one always finished before the other).
#include "model/motion_rules.h"

#include "model/animation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

TEST(MotionRules, ARecordingEndsAtItsLastPress) {
    const std::pair<const char*, const char*> cases[] = {
        {"236A5", "236A"},   // releasing the direction after the button
        {"236A", "236A"},    // nothing to cut
        {"2A+B5", "2A+B"},   // a pair of buttons stays whole
        {"6A6A5", "6A6A"},   // only what follows the last button goes
        {"2365A", "2365A"},  // a neutral before the button is part of the motion
        {"23655", "236"},    // directions only: the last direction stays
        {"5", ""},           // nothing but neutral is no motion
        {"", ""},
        {"4125P5", "4125P"}, // taunt counts as a button
    };
    for (const auto& [recorded, finished] : cases)
        EXPECT_EQ(MotionRules::finishRecording(recorded), finished) << recorded;
}

class Clashes : public ::testing::Test {
protected:
    std::map<std::string, std::unique_ptr<Animation>> moves;
    PlayerConfig config;
    PlayerConfig::AnimationSource source = [this](const std::string& name) -> const Animation* {
        const auto found = moves.find(name);
        return found == moves.end() ? nullptr : found->second.get();
    };

    // An attack startable from standing, or only after `after` when given.
    void attack(const std::string& name, const std::string& after = "") {
        auto animation = std::make_unique<Animation>();
        animation->name = name;
        animation->category = MoveCategory::Special;
        if (after.empty())
            animation->from[Move::Stand] = true;
        else
            animation->customFrom = after;
        moves[name] = std::move(animation);
    }
    void slot(int n, const std::string& move, const std::string& motion) {
        config.moves[Move::Custom00 + n] = move;
        config.motions[Move::Custom00 + n] = motion;
    }
};

TEST_F(Clashes, TheSameMotionOrOneFinishedFirstAreFoundWithTheirWinner) {
    attack("jab");
    attack("fireball");
    struct Case {
        const char* mine;   // slot 3
        const char* theirs; // slot 1
        bool clash;
        int winner; // custom slot number
    };
    const Case cases[] = {
        {"236A", "236A", true, 1},  // equal: the lower slot
        {"236A5", "A", true, 1},    // A is done on the button's frame, before the trailing 5
        {"236A", "236", true, 1},   // 236 is done before A is pressed
        {"A", "236A", false, 0},    // both done on A's frame: the longer wins, as it should
        {"6A", "236A", false, 0},
        {"2A", "236A", false, 0},
        {"A", "A+B", false, 0},     // one frame: the pair wins
        {"236", "236A", true, 3},   // the other way round: mine comes first
        {"214B", "236A", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mine) + " against " + c.theirs);
        config = {};
        slot(1, "jab", c.theirs);
        slot(3, "fireball", c.mine);
        const std::vector<MotionRules::Clash> found = MotionRules::clashesOf(config, Move::Custom03, source);
        ASSERT_EQ(found.size(), c.clash ? 1u : 0u);
        if (!c.clash) continue;
        EXPECT_EQ(found[0].other, Move::Custom01);
        EXPECT_EQ(found[0].winner, Move::Custom00 + c.winner);
        // Seen from the other slot it is the same clash with the same winner.
        const std::vector<MotionRules::Clash> back = MotionRules::clashesOf(config, Move::Custom01, source);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].winner, found[0].winner);
        EXPECT_EQ(MotionRules::allClashes(config, source).size(), 1u);
    }
}

TEST_F(Clashes, MovesThatCannotStartTogetherOrDoNotExistNeverClash) {
    attack("jab");
    attack("followUp", "jab"); // only after the jab
    attack("otherFollowUp", "jab");
    slot(0, "jab", "A");
    slot(1, "followUp", "A");
    EXPECT_TRUE(MotionRules::clashesOf(config, Move::Custom01, source).empty()) << "never from the same moment";
    slot(2, "otherFollowUp", "A");
    EXPECT_EQ(MotionRules::clashesOf(config, Move::Custom02, source).size(), 1u) << "both follow the jab";
    slot(3, "gone", "A");
    EXPECT_TRUE(MotionRules::clashesOf(config, Move::Custom03, source).empty());
    slot(4, "jab", "");
    EXPECT_TRUE(MotionRules::clashesOf(config, Move::Custom04, source).empty()) << "no motion";
    EXPECT_TRUE(MotionRules::clashesOf(config, Move::Stand, source).empty()) << "stance slots have none";
}

TEST_F(Clashes, TheWarningNamesBothSlotsAndTheWinner) {
    attack("jab");
    slot(1, "jab", "236A");
    slot(3, "jab", "236A");
    const MotionRules::Clash same = MotionRules::clashesOf(config, Move::Custom03, source).at(0);
    EXPECT_EQ(MotionRules::describe(config, same), "236A (Custom03) is also Custom01's: Custom01 wins");
    slot(3, "jab", "236");
    const MotionRules::Clash first = MotionRules::clashesOf(config, Move::Custom01, source).at(0);
    EXPECT_EQ(MotionRules::describe(config, first),
              "236 (Custom03) comes out before 236A (Custom01) is finished: Custom03 wins");
}
} // namespace
