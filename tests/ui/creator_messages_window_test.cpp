// What the creator tells the player: the message line after Save and Confirm, the warning about
// clashing motions, a move whose file is gone, the grid's new and broken slots, the fighter's
// name, and recolouring a garment without swapping it.
#include "model/base_fighter.h"
#include "services/save.h"
#include "ui/creator_fixture.h"
#include "ui/menu_memory.h"

#include "support/file_size_limit.h"

#include <algorithm>
#include <cstdlib>

namespace creator_test {
namespace {

using sim::timesPlayed;
// These are the modify menu rows used here; the move list is row 3 and is passed below as a bare
// number.
constexpr int ConfirmRow = 0, CostumeRow = 2, NameRow = 4, SaveRow = 6;

class CreatorMessages : public CreatorWindow {
protected:
    // Whether the picture holds a pixel of about `colour` inside `rect`.
    static bool shows(const sf::Image& image, Rectangle rect, sf::Color colour) {
        // Scans every pixel of `rect`, with its edges truncated to whole pixels, and returns at
        // the first pixel whose three channels are each within 11 of `colour`, so text edges still
        // count as a match.
        for (unsigned y = static_cast<unsigned>(rect.y); y < static_cast<unsigned>(rect.y + rect.h); y++)
            for (unsigned x = static_cast<unsigned>(rect.x); x < static_cast<unsigned>(rect.x + rect.w); x++) {
                const sf::Color c = image.getPixel(x, y);
                if (std::abs(c.r - colour.r) < 12 && std::abs(c.g - colour.g) < 12 && std::abs(c.b - colour.b) < 12)
                    return true;
            }
        return false;
    }
};

TEST_F(CreatorMessages, SaveAndConfirmSayWhatTheyDidOrWhyNot) {
    Player::Config overBudget = stance;
    for (int slot = Move::Custom00; slot < Move::Custom00 + 11; slot++)
        overBudget.moves[slot] = "fixSpecial"; // 3 points each with no motion: 33
    // A stance without its Crouch move, to check that the refusal names what Confirm needs.
    Player::Config noCrouch = stance;
    noCrouch.moves[Move::Crouch] = "";
    struct Case {
        const char* what;
        Player::Config config;
        int row;
        std::string message;
        Toast::Tone tone;
    };
    // Slot index 4 is shown to the player as slot 5, counting from one.
    const Case cases[] = {
        {"a save", stance, SaveRow, "Saved to slot 5", Toast::Done},
        {"a save over the budget", overBudget, SaveRow, "not saved: 33 / 30 points, over the budget", Toast::Failed},
        {"a confirm over the budget", overBudget, ConfirmRow, "Cannot confirm: 33 / 30 points, over the budget",
         Toast::Failed},
        {"a confirm without a crouch", noCrouch, ConfirmRow, "Cannot confirm: no Crouch move", Toast::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g::save.playerConfigs[4] = c.config;
        openSlot(4);
        chooseInModify(c.row);
        EXPECT_EQ(creator.toast.text, c.message);
        EXPECT_EQ(creator.toast.tone, c.tone);
        EXPECT_TRUE(creator.toast.visible());
    }
    // Three of the four cases are refusals, and each of them plays the error sound once.
    EXPECT_EQ(timesPlayed("error"), 3) << "every refusal also sounds";

    // A disk that takes nothing: the old file stays, and the line says so.
    {
        // The size limit lasts only for this block; slot 4 still holds the stance written by the
        // first case, which the failed write leaves in place.
        FileSizeLimit full(16);
        g::save.playerConfigs[4] = stance;
        g::save.playerConfigs[4].clothes = {{"fixHat", 1, 2, 3}};
        openSlot(4);
        chooseInModify(SaveRow);
    }
    EXPECT_EQ(creator.toast.text, "not saved: save/player4.json could not be written");
    EXPECT_EQ(slotText(4), stance.saveToText());

    // The line fades after its time.
    for (int i = 0; i < 2 * Toast::Frames && creator.toast.visible(); i++)
        frame();
    // The loop stops at twice Toast::Frames, so a line that never fades makes the test fail
    // instead of hang.
    EXPECT_FALSE(creator.toast.visible());
}

TEST_F(CreatorMessages, ClashingMotionsWarnBeforeSaveAndASecondSaveKeepsThem) {
    Player::Config config = stance;
    config.moves[Move::Custom01] = "fixSpecial";
    config.motions[Move::Custom01] = "236A";
    config.moves[Move::Custom02] = "fixSuper";
    config.motions[Move::Custom02] = "236A";
    // The store holds the plain stance for slot 2, so both 236A motions count as new to the slot.
    g::save.playerConfigs[2] = stance;
    openSlot(2);
    creator.fighter.config = config; // both motions new to the slot
    chooseInModify(SaveRow);
    EXPECT_EQ(creator.toast.tone, Toast::Warning);
    // The A of Custom00 finishes on the same frame as 236A, where the longer motion wins: only
    // the equal pair is named.
    EXPECT_EQ(creator.toast.text, "236A (Custom01) is also Custom02's: Custom01 wins. Save again to keep it");
    EXPECT_EQ(slotText(2), "<missing>") << "the warning comes before the save";
    // A second Save right after the warning writes the config; slot index 2 is shown as slot 3.
    chooseInModify(SaveRow);
    EXPECT_EQ(creator.toast.text, "Saved to slot 3");
    EXPECT_EQ(slotText(2), config.saveToText());

    // Kept once, the clash is the fighter's own: later saves of other edits do not ask again.
    creator.fighter.config.clothes = {{"fixHat", 1, 2, 3}};
    chooseInModify(SaveRow);
    EXPECT_EQ(creator.toast.text, "Saved to slot 3");
    EXPECT_EQ(slotText(2), creator.fighter.config.saveToText());
    EXPECT_EQ(timesPlayed("error"), 0);
}

TEST_F(CreatorMessages, AMoveWhoseFileIsGoneReadsAsMissing) {
    Player::Config config = stance;
    // No animation named GoneKick is in the store, so the move list reads the move as missing.
    config.moves[Move::Custom03] = "GoneKick";
    config.motions[Move::Custom03] = "236A";
    g::save.playerConfigs[0] = config;
    openSlot(0);
    // Page 1 is set before the menu opens, so the list opens on the custom slots.
    creator.movePage = 1;
    chooseInModify(3); // MoveList
    ASSERT_EQ(creator.phase, Creator::EditMoves);
    const std::vector<Menu::Option> rows = creator.getConfigMoves();
    // Row 3 * 3 + 2 is the third of Custom03's three rows, its animation.
    EXPECT_EQ(rows[3 * 3 + 2].text, "GoneKick (missing)");
    EXPECT_EQ(rows[0].text, "Custom00");
    EXPECT_EQ(rows[2].text, "sim_jab") << "a move that is there reads as before";

    creator.moveSelection = 3 * 3;
    bool said = false;
    // The red is looked for anywhere inside the sub menu.
    frame({}, [&](const sf::Image& image) { said = shows(image, creator.getSubMenuDiv(), {255, 110, 100}); });
    EXPECT_TRUE(said) << "the frame data's place says the move is missing, in red";
}

TEST_F(CreatorMessages, TheGridReadsNewFightersAsSuchAndMarksThoseThatCannotFight) {
    // BaseFighter::make() in slot 0 is listed as text reading "new fighter", while slots 1 and 2
    // are drawn as fighters.
    g::save.playerConfigs[0] = BaseFighter::make();
    g::save.playerConfigs[1] = stance;
    g::save.playerConfigs[2] = Player::Config(); // nothing to fight with
    makeCreator();
    const std::vector<Menu::Option> options = creator.getPlayerConfigOptions();
    EXPECT_EQ(options[0].kind, Menu::Option::TextKind);
    EXPECT_EQ(options[0].text, "new fighter");
    EXPECT_EQ(options[1].kind, Menu::Option::FighterKind);
    EXPECT_EQ(options[2].kind, Menu::Option::FighterKind);

    const Rectangle grid = creator.getGridDiv();
    ASSERT_EQ(grid.h, 6 * 64.f) << "a 720-pixel window leaves room under the grid";
    EXPECT_GT(creator.getOverviewDiv().h, 150.f);
    const float cell = grid.w / 5;
    // A strip 5 by 20 pixels near the left edge of each cell, 20 pixels below the top of the grid,
    // where the mark is looked for.
    const auto edge = [&](int slot) { return Rectangle{grid.x + cell * slot + 3, grid.y + 20, 5, 20}; };
    frame({}, [&](const sf::Image& image) {
        EXPECT_TRUE(shows(image, edge(2), {255, 110, 100})) << "the empty fighter is marked";
        EXPECT_FALSE(shows(image, edge(1), {255, 110, 100})) << "a fighter that can fight is not";
    });
}

TEST_F(CreatorMessages, ANameIsTypedOnTheKeyboardKeptBySaveAndBackedOutOfWithD) {
    g::save.playerConfigs[1] = stance;
    openSlot(1);
    Menu::memory::keyboardData[0] = 0; // the keyboard opens on A
    chooseInModify(NameRow);
    ASSERT_EQ(creator.phase, Creator::EditName);
    tap(Key::B);     // A
    tap(Key::Right); // B
    tap(Key::B);
    EXPECT_EQ(creator.fighter.config.name, "AB");
    Menu::memory::keyboardData[0] = 38; // Enter
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::Modify);
    EXPECT_EQ(creator.toast.text, "Named AB (Save keeps it)");
    chooseInModify(SaveRow);
    EXPECT_NE(slotText(1).find("\"name\":\"AB\""), std::string::npos) << slotText(1);

    // Reopening the keyboard starts from the saved name AB, and index 2 then types C.
    chooseInModify(NameRow);
    Menu::memory::keyboardData[0] = 2;
    tap(Key::B);
    EXPECT_EQ(creator.fighter.config.name, "ABC");
    tap(Key::D);
    EXPECT_EQ(creator.phase, Creator::Modify);
    EXPECT_EQ(creator.fighter.config.name, "AB") << "D leaves the name as it was";
}

TEST_F(CreatorMessages, RecolouringAGarmentKeepsTheGarment) {
    Player::Config config = stance;
    config.clothes = {{"fixBelt", 1, 2, 3}, {"fixHat", 10, 20, 30}};
    g::save.playerConfigs[0] = config;
    openSlot(0);
    chooseInModify(CostumeRow);
    ASSERT_EQ(creator.phase, Creator::EditCostume);
    // The clothing list was last left on the belt; now the hat is to be recoloured.
    const std::vector<std::string> items = g::save.getClothingList();
    creator.clothingSelection =
        static_cast<int>(std::find(items.begin(), items.end(), "fixBelt") - items.begin());
    // Cloth 1 is the hat, the second garment in the list.
    creator.clothSelection = 1;
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseClothing);
    EXPECT_EQ(creator.fighter.config.clothes[1].name, "fixHat") << "the list opens on the hat itself";
    EXPECT_EQ(creator.fighter.config.clothes[0].name, "fixBelt");
    // B on the hat's own row keeps the hat and goes on to its colour.
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseColour);
    EXPECT_EQ(creator.fighter.config.clothes, config.clothes) << "nothing replaced, the old colour to edit";
    // One press of Right in the colour choice changes the hat's colour.
    frame({press(Key::Right)});
    frame({release(Key::Right)});
    tap(Key::B);
    EXPECT_EQ(creator.phase, Creator::EditCostume);
    EXPECT_EQ(creator.fighter.config.clothes[1].name, "fixHat");
    EXPECT_NE(creator.fighter.config.clothes[1], config.clothes[1]) << "only its colour changed";
}

} // namespace
} // namespace creator_test
