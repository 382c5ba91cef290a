// The creator's option lists: their rows, ids, fonts and the command rows that end them.
#include "model/base_fighter.h"
#include "services/save.h"
#include "support/sim_moves.h"
#include "ui/creator.h"

#include <gtest/gtest.h>

namespace {

// Flattens options into (id, text) pairs so whole lists compare in one check. Every kind 0 row
// becomes {1000, ""} whatever its id, and text is kept only for kind 1 rows, so other kinds
// compare by id alone.
std::vector<std::pair<int, std::string>> idsAndTexts(const std::vector<Menu::Option>& options) {
    std::vector<std::pair<int, std::string>> rows;
    for (const Menu::Option& option : options)
        rows.emplace_back(option.kind == 0 ? 1000 : option.id, option.kind == 1 ? option.text : "");
    return rows;
}

// Eight rows: Confirm, one blank kind 0 row, then the commands by their negative ids. MoveList
// sits at index 3 and Save at index 6.
TEST(CreatorOptions, ModifyMenuInItsOrder) {
    const Creator creator;
    const std::vector<std::pair<int, std::string>> expected = {
        {-7, "Confirm"}, {1000, ""},   {-8, "Costume"}, {-6, "MoveList"},
        {-10, "Name"},   {-5, "Test"}, {-1, "Save"},    {-3, "Cancel"}};
    EXPECT_EQ(idsAndTexts(creator.getModificationOptions()), expected);
}

// Each slot fills three options: name, motion and animation, all with the slot's id. After the
// slots come one row of three blanks, then a row that starts with BACK, so a page holds 3 * (count
// + 2) options.
TEST(CreatorOptions, MoveListPagesHoldNameMotionAndAnimationOfEachSlot) {
    Creator creator;
    creator.fighter.config.moves[Move::Taunt] = "someTaunt";
    creator.fighter.config.motions[Move::Custom24] = "214D";
    for (int page : {0, 1}) {
        creator.movePage = page;
        const std::vector<Menu::Option> options = creator.getConfigMoves();
        // Page 1 starts at slot 17 and holds 25 slots (17 to 41), so it has 3 * 27 = 81 options.
        // Page 0 has 3 * 19 = 57.
        const int first = page == 0 ? 0 : 17, count = page == 0 ? 17 : 25;
        ASSERT_EQ(options.size(), static_cast<size_t>(3 * (count + 2)));
        for (int row = 0; row < count; row++) {
            const int slot = first + row;
            for (int column = 0; column < 3; column++)
                EXPECT_EQ(options[3 * row + column].id, slot);
            EXPECT_EQ(options[3 * row].text, Move::String[slot]);
            EXPECT_EQ(options[3 * row].font, "Anton-Regular");
            EXPECT_EQ(options[3 * row + 1].text, creator.fighter.config.motions[slot]);
            EXPECT_EQ(options[3 * row + 1].font, "fight");
            // The Taunt slot names an animation the store lacks, so its third column is checked
            // separately below.
            if (slot != Move::Taunt) {
                EXPECT_EQ(options[3 * row + 2].text, creator.fighter.config.moves[slot]);
            }
        }
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(options[3 * count + i].kind, 0);
        // The blank row takes indices 3*count to 3*count+2, so BACK is the first option of the
        // next row.
        EXPECT_EQ(options[3 * count + 3].id, Creator::Back);
        EXPECT_EQ(options[3 * count + 3].text, "BACK");
    }
    creator.movePage = 0;
    // No such animation in the store: the list says so rather than show an empty move.
    EXPECT_EQ(creator.getConfigMoves()[3 * Move::Taunt + 2].text, "someTaunt (missing)");
    creator.movePage = 1;
    // Row 24 of page 1 is slot 17 + 24 = 41. Its motion column must show the 214D set on Custom24.
    EXPECT_EQ(creator.getConfigMoves()[3 * 24 + 1].text, "214D");
}

// Options come in pairs: a text entry naming the animation, then a kind 2 preview of the fighter
// with that animation on the edited slot and already playing it. The command rows follow as pairs
// too, which is why REMOVE sits at size - 4 and BACK at size - 2.
TEST(CreatorOptions, AnimationTableShowsEachAnimationOnTheEditedSlot) {
    sim::registerMoveset();
    Creator creator;
    creator.fighter.setConfig(sim::registerMoveset());
    creator.editMove = Move::Custom03;
    creator.categorySelection = 0; // Normal: sim_jab
    const std::vector<Menu::Option> options = creator.getAnimationOptions();
    ASSERT_GE(options.size(), 2u);
    ASSERT_EQ(options.size() % 2, 0u);
    EXPECT_EQ(options[0].id, Creator::AnimationEntry);
    EXPECT_EQ(options[0].text, "sim_jab");
    EXPECT_EQ(options[1].kind, 2);
    EXPECT_EQ(options[1].player.config.moves[Move::Custom03], "sim_jab");
    EXPECT_EQ(options[1].player.state.moveIndex, Move::Custom03);
    EXPECT_GT(options[1].bounds.w, 0.f) << "framed on the fighter's own bounding box";
    EXPECT_EQ(options[options.size() - 2].id, Creator::Back);
    EXPECT_EQ(options[options.size() - 4].id, Creator::Remove);

    creator.editMove = Move::Stand;
    const std::vector<Menu::Option> stance = creator.getAnimationOptions();
    // Stand keeps an animation, so it has no REMOVE pair. Its three pairs are the entry, a blank
    // and BACK.
    ASSERT_EQ(stance.size(), 6u) << "one animation, a blank row and BACK: no REMOVE";
    EXPECT_EQ(stance[0].text, "sim_Stand");
    EXPECT_EQ(stance[4].id, Creator::Back);
}

// Costume rows use each piece's index as their id and end with ADD (-9) and BACK (-3). Clothing
// rows all use id 0 and end with REMOVE (-2) and BACK (-3), which is the id the Modify menu labels
// Cancel.
TEST(CreatorOptions, CostumeAndClothingListsEndWithTheirCommands) {
    Creator creator;
    creator.fighter.config.clothes = {{"hat", 1, 2, 3}, {"belt", 4, 5, 6}};
    const std::vector<std::pair<int, std::string>> costume = {
        {0, "hat"}, {1, "belt"}, {1000, ""}, {-9, "ADD"}, {-3, "BACK"}};
    EXPECT_EQ(idsAndTexts(creator.getConfigClothes()), costume);

    std::vector<std::pair<int, std::string>> clothing;
    for (const std::string& name : g::save.getClothingList())
        clothing.emplace_back(0, name);
    clothing.insert(clothing.end(), {{1000, ""}, {-2, "REMOVE"}, {-3, "BACK"}});
    EXPECT_EQ(idsAndTexts(creator.getClothingOptions()), clothing);
}

TEST(CreatorOptions, SlotGridFramesEachSavedFighterOnItsHead) {
    const Player::Config moveset = sim::registerMoveset();
    // The whole slot array is copied here and written back at the end, so the three slots changed
    // here do not reach later tests.
    const auto saved = g::save.playerConfigs;
    g::save.playerConfigs[5] = moveset;
    g::save.playerConfigs[6] = BaseFighter::make();
    g::save.playerConfigs[7] = Player::Config();
    const Creator creator;
    const std::vector<Menu::Option> options = creator.getPlayerConfigOptions();
    ASSERT_EQ(options.size(), 30u);
    for (int slot = 0; slot < 30; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(options[slot].id, slot);
        // A slot never saved holds the base fighter and says so in words.
        if (g::save.getPlayerConfig(slot) == BaseFighter::make()) {
            EXPECT_EQ(options[slot].kind, 1);
            EXPECT_EQ(options[slot].text, "new fighter");
            continue;
        }
        EXPECT_EQ(options[slot].kind, 2);
        EXPECT_EQ(options[slot].player.config, g::save.getPlayerConfig(slot));
        EXPECT_EQ(options[slot].bounds.w, 1.f);
        EXPECT_EQ(options[slot].bounds.h, 1.f);
    }
    EXPECT_EQ(options[6].kind, 1);
    EXPECT_EQ(options[7].kind, 2) << "an empty fighter is no new fighter";
    Player fighter;
    fighter.setConfig(moveset);
    const Vector2 head = fighter.getSkeleton().getJoint(0);
    // The 1×1 box is offset by half its size from joint 0, so the head joint lies at its centre.
    EXPECT_EQ(options[5].bounds, (Rectangle{head.x - 0.5f, head.y - 0.5f, 1, 1}));
    g::save.playerConfigs = saved;
}

} // namespace
