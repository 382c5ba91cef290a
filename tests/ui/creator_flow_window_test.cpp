// The creator driven frame by frame with key presses through the input interpreter: choosing a
// slot, editing moves and motions, the points budget, costume edits and test mode.
#include "services/save.h"
#include "ui/creator_fixture.h"

#include <map>

namespace creator_test {
namespace {

using sim::timesPlayed;

// Modify menu rows.
constexpr int ConfirmRow = 0, CostumeRow = 2, MoveListRow = 3, SaveRow = 6, CancelRow = 7;

// The text form of 42 strings with the given entries set, as the store writes it.
std::string stringArray(const std::map<int, std::string>& set) {
    // Builds the array by hand so a saved slot can be compared as one whole string: one quoted
    // entry per move index from 0 up to Move::Total - 1, with commas only between entries and
    // empty quotes at every index missing from `set`.
    std::string text = "[";
    for (int i = 0; i < Move::Total; i++) {
        if (i > 0) text += ",";
        const auto found = set.find(i);
        // For example, the set {{Move::Custom00, "236A"}} puts "236A" at Custom00's index and ""
        // at every other index.
        text += "\"" + (found == set.end() ? std::string() : found->second) + "\"";
    }
    return text + "]";
}

// Adds helpers that reach the custom-move table and read the points bar from a captured picture.
class CreatorFlow : public CreatorWindow {
protected:
    // From the modify menu to the animation table of custom slot 17 + n.
    void openCustomSlot(int n) {
        // Row 3 of the modify menu opens the move list, and Right then turns to page 1, where the
        // custom slots are listed.
        chooseInModify(MoveListRow);
        ASSERT_EQ(creator.phase, Creator::EditMoves);
        tap(Key::Right);
        ASSERT_EQ(creator.movePage, 1);
        // Each move takes three rows in the list, so custom slot n is highlighted at row 3 * n,
        // and B on that row opens the animation table for the move.
        creator.moveSelection = 3 * n;
        tap(Key::B);
        ASSERT_EQ(creator.phase, Creator::ChooseAnimation);
        ASSERT_EQ(creator.editMove, Move::Custom00 + n);
    }
    // The fill of points-bar cell `i` of a bar drawn into `rect`.
    static sf::Color barCell(const sf::Image& image, Rectangle rect, int i) {
        // The cells sit in a strip 48 pixels above the bottom of `rect`, inset 16 pixels on each
        // side, and the 30 cells share that width evenly; sampling 4 pixels in and down lands
        // inside a cell. For example, rect {16, 16, 608, 344} gives w = 576, so cell 2 is read at
        // x = 32 + 38.4 + 4 = 74.4, truncated to 74, and y = 16 + 344 - 48 + 4 = 316.
        const float x = rect.x + 16, w = rect.w - 32, y = rect.y + rect.h - 48;
        return image.getPixel(static_cast<unsigned>(x + w * static_cast<float>(i) / 30 + 4),
                              static_cast<unsigned>(y + 4));
    }
    // Runs a frame and returns the fills of the 30 cells of the bar drawn into `rect`.
    std::vector<sf::Color> barAfterFrame(Rectangle rect, std::initializer_list<sf::Event> events = {}) {
        // The cells are sampled inside the `look` callback, so the bar is read from this frame's
        // picture before it is displayed.
        std::vector<sf::Color> cells;
        frame(events, [&](const sf::Image& image) {
            for (int i = 0; i < 30; i++)
                cells.push_back(barCell(image, rect, i));
        });
        return cells;
    }
};

// These are the exact fills the bar cells are expected to take; describe() prints any other fill
// as '?'.
const sf::Color White = sf::Color::White;
const sf::Color Red(250, 0, 0);
const sf::Color Green(0, 250, 0);
const sf::Color Dark(26, 26, 26);

// Turns each cell into one character, so a failed comparison prints the whole bar as a string such
// as "WWGG....".
std::string describe(const std::vector<sf::Color>& cells) {
    std::string text;
    for (const sf::Color& c : cells)
        text += c == White ? 'W' : c == Red ? 'R' : c == Green ? 'G' : c == Dark ? '.' : '?';
    return text;
}

TEST_F(CreatorFlow, GridLoadsTheHighlightedSlotEveryFrameAndDropsUnsavedEdits) {
    // The two slots differ in clothes and in a custom move, so the test can tell which slot the
    // grid has loaded.
    Player::Config first = stance;
    first.clothes = {{"fixHat", 1, 2, 3}};
    Player::Config second = stance;
    second.moves[Move::Custom00] = "fixSuper";
    g::save.playerConfigs[0] = first;
    g::save.playerConfigs[1] = second;
    makeCreator();
    // While the grid is showing, update() copies the highlighted slot into the fighter, so a
    // single frame is enough to load slot 0.
    frame();
    EXPECT_EQ(creator.fighter.config, first);
    frame({press(Key::Right)});
    EXPECT_EQ(creator.slotSelection, 1);
    EXPECT_EQ(creator.fighter.config, second) << "the grid loads the highlighted slot in the same frame";
    // Right is released in the same frame as B is pressed, so each key takes exactly one press; B
    // opens the modify menu on the highlighted slot.
    frame({release(Key::Right), press(Key::B)});
    ASSERT_EQ(creator.phase, Creator::Modify);
    EXPECT_EQ(creator.saveSlot, 1);
    frame({release(Key::B)});

    // This is an unsaved edit made in the modify menu, to check that Cancel drops it.
    creator.fighter.config.clothes.push_back({"fixBelt", 9, 9, 9});
    frame({press(Key::Up)});
    EXPECT_EQ(creator.menuSelection, CancelRow) << "Up from Confirm wraps to Cancel";
    frame({release(Key::Up), press(Key::B)});
    EXPECT_EQ(creator.phase, Creator::ChooseSlot);
    EXPECT_EQ(creator.fighter.config.clothes.size(), 1u) << "the edit stays until the grid shows";
    // Only the next frame on the grid reloads slot 1 over the edit, and neither the store nor the
    // save folder has been touched.
    frame({release(Key::B)});
    EXPECT_EQ(creator.fighter.config, second);
    EXPECT_EQ(g::save.playerConfigs[1], second);
    EXPECT_EQ(slotText(1), "<missing>");

    EXPECT_FALSE(creator.cancelled);
    // Pressing D while on the grid sets the creator's cancelled flag.
    tap(Key::D);
    EXPECT_TRUE(creator.cancelled);
}

TEST_F(CreatorFlow, RecordsAMotionForACustomSlotAndSavesOnlyThatSlot) {
    // Slot 3 starts as a default config in a fresh save folder, so the save later in this test
    // should write only that slot.
    openSlot(3);
    openCustomSlot(0);
    tap(Key::Right);
    tap(Key::Right);
    EXPECT_EQ(creator.categorySelection, 2);
    // The empty CommandNormal on the way left the highlight on REMOVE: back to the first row.
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom00], "");
    // A highlighted row is assigned to the move on the next frame, before B is pressed.
    creator.animationSelection = 0;
    frame();
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom00], "fixSpecial") << "live assignment";
    // B in the animation table moves on to recording a motion for the custom slot.
    frame({press(Key::B)});
    ASSERT_EQ(creator.phase, Creator::RecordMotion);
    frame({release(Key::B)});

    // 236A: down, down-forward, forward with A, one step per frame.
    frame({press(Key::Down)});
    frame({press(Key::Right)});
    frame({release(Key::Down), press(Key::A)});
    frame({release(Key::A)});
    // Recording ends on its own after the last press. The loop waits at most 40 frames, and the
    // count shows that the wait was not cut short.
    int frames = 0;
    while (creator.phase == Creator::RecordMotion && frames < 40) {
        frame();
        frames++;
    }
    ASSERT_EQ(creator.phase, Creator::EditMoves) << "the recording ends 20 frames after the last press";
    EXPECT_GE(frames, 18);
    // Right is still held when the recording ends, so the end of recording does not wait for every
    // key to come up.
    frame({release(Key::Right)});
    EXPECT_EQ(creator.fighter.config.motions[Move::Custom00], "236A");

    // Each move shows three rows in the list: its name, its motion drawn in the fight font, and
    // its animation.
    const std::vector<Menu::Option> rows = creator.getConfigMoves();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Custom00");
    EXPECT_EQ(rows[1].text, "236A");
    EXPECT_EQ(rows[1].font, "fight");
    EXPECT_EQ(rows[2].text, "fixSpecial");

    // D goes back from the move list to the modify menu before saving.
    tap(Key::D);
    chooseInModify(SaveRow);
    EXPECT_EQ(creator.phase, Creator::Modify);
    EXPECT_EQ(timesPlayed("error"), 0);
    // Slot 3 started as a default config, so the file holds only the motions and moves arrays,
    // each of them empty except at Custom00.
    const std::string expected = "{\"motions\":" + stringArray({{Move::Custom00, "236A"}}) +
                                 ",\"moves\":" + stringArray({{Move::Custom00, "fixSpecial"}}) + "}";
    EXPECT_EQ(slotText(3), expected);
    EXPECT_EQ(g::save.playerConfigs[3], creator.fighter.config);
    // Every other slot file stays absent, because saving writes only the slot being edited.
    for (int slot = 0; slot < 30; slot++) {
        if (slot == 3) continue;
        EXPECT_EQ(slotText(slot), "<missing>") << "slot " << slot;
    }
}

TEST_F(CreatorFlow, ThirtyPointsSaveAndConfirmThirtyOneOnlySoundAnError) {
    // Ten Specials without a motion, at 3 points each, make exactly the 30-point budget; one more
    // Normal adds 1 point, for 31.
    Player::Config thirty = stance;
    for (int slot = Move::Custom00; slot < Move::Custom00 + 10; slot++)
        thirty.moves[slot] = "fixSpecial";
    Player::Config thirtyOne = thirty;
    thirtyOne.moves[Move::Custom10] = "fixNormal";
    // These checks guard the premise before the UI is driven, so a change in the costs fails here
    // rather than in the bar checks.
    ASSERT_EQ(thirty.calculatePoints(g::save.animationSource), 30);
    ASSERT_EQ(thirtyOne.calculatePoints(g::save.animationSource), 31);
    g::save.playerConfigs[0] = thirty;
    g::save.playerConfigs[1] = thirtyOne;

    openSlot(0);
    // At exactly the budget, all 30 cells are white.
    EXPECT_EQ(describe(barAfterFrame(creator.getSubMenuDiv())), std::string(30, 'W'));
    chooseInModify(SaveRow);
    EXPECT_EQ(slotText(0), thirty.saveToText());
    // Confirm within the budget raises both ready and testMode and sounds no error.
    chooseInModify(ConfirmRow);
    EXPECT_TRUE(creator.ready);
    EXPECT_TRUE(creator.testMode);
    EXPECT_EQ(timesPlayed("error"), 0);

    // openSlot rebuilds the creator, so the flags raised by slot 0's confirm start cleared.
    openSlot(1);
    const std::vector<sf::Color> cells = barAfterFrame(creator.getSubMenuDiv());
    // The warning covers the middle of the bar; both ends show the pulse.
    for (int i : {0, 1, 2, 3, 26, 27, 28, 29})
        EXPECT_EQ(cells[i], Red) << "cell " << i << " of " << describe(cells);
    // The warning and the points are white on a dark plate: readable on the pulsing red.
    int white = 0, dark = 0;
    // Scans a box 120 by 16 pixels, centred across the sub menu and 24 to 40 pixels above its
    // bottom, where the warning text sits over the bar.
    frame({}, [&](const sf::Image& image) {
        const Rectangle sub = creator.getSubMenuDiv();
        for (float x = sub.x + sub.w / 2 - 60; x < sub.x + sub.w / 2 + 60; x++)
            for (float y = sub.y + sub.h - 40; y < sub.y + sub.h - 24; y++) {
                const sf::Color c = image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
                white += c == sf::Color::White;
                dark += c.r < 60 && c.g < 60 && c.b < 60;
            }
    });
    EXPECT_GT(white, 40) << "!TOO MANY MOVES! 31 / 30 is drawn in white over the bar";
    EXPECT_GT(dark, 400) << "on a dark plate";
    // Over the budget, Save is refused: an error sounds, no file appears, and the store keeps the
    // config as it was loaded.
    chooseInModify(SaveRow);
    EXPECT_EQ(timesPlayed("error"), 1);
    EXPECT_EQ(slotText(1), "<missing>");
    EXPECT_EQ(g::save.playerConfigs[1], thirtyOne);
    // Confirm is refused the same way: a second error sounds, neither flag is raised, and the
    // modify menu stays.
    chooseInModify(ConfirmRow);
    EXPECT_EQ(timesPlayed("error"), 2);
    EXPECT_FALSE(creator.ready);
    EXPECT_FALSE(creator.testMode);
    EXPECT_EQ(creator.phase, Creator::Modify);
}

TEST_F(CreatorFlow, PointsBarFollowsTheHighlightedAnimationAndBackRestoresTheSlot) {
    Player::Config config = stance;
    config.moves[Move::Custom00] = "fixSpecial";
    config.motions[Move::Custom00] = "236B"; // a Special with a 4-character motion: 2 points
    g::save.playerConfigs[0] = config;
    openSlot(0);
    openCustomSlot(0);
    // stripA is the top sixteenth of the creator's column, where this test reads the points bar
    // during the animation choice.
    const Rectangle d = creator.getDiv();
    const Rectangle stripA{d.x, d.y, d.w, d.h / 16};

    // Normal (first category, first row): 1 point against 2, one point about to be freed.
    EXPECT_EQ(describe(barAfterFrame(stripA)), "WR" + std::string(28, '.'));
    // Opening the table highlights its first row, and that animation is assigned live, replacing
    // fixSpecial.
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom00], "fixNormal");
    // Super: 4 against 2, two points about to be added.
    tap(Key::Right);
    tap(Key::Right);
    tap(Key::Right);
    creator.animationSelection = 0;
    frame(); // the bar is drawn before the table: it shows the previous frame's highlight
    // The bar compares the new cost with the old one: the 2 kept points are white, the 2 extra
    // points are green, and the rest is dark.
    EXPECT_EQ(describe(barAfterFrame(stripA)), "WWGG" + std::string(26, '.'));
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom00], "fixSuper");

    // D leaves the table and restores both the move and the motion that the slot held before the
    // live preview.
    tap(Key::D);
    EXPECT_EQ(creator.phase, Creator::EditMoves);
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom00], "fixSpecial");
    EXPECT_EQ(creator.fighter.config.motions[Move::Custom00], "236B");
}

TEST_F(CreatorFlow, StanceSlotsTakeAnAnimationWithoutAMotionAndOfferNoRemove) {
    Player::Config config = stance;
    // A stray motion is put on a stance move, to check that choosing an animation for that move
    // clears it.
    config.motions[Move::Stand] = "stray";
    g::save.playerConfigs[0] = config;
    openSlot(0);
    chooseInModify(MoveListRow);
    // Stand's three rows start at 3 * Move::Stand on page 0.
    creator.moveSelection = 3 * Move::Stand;
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseAnimation);
    for (const Menu::Option& option : creator.getAnimationOptions())
        EXPECT_NE(option.id, Creator::Remove);
    // B still passes through RecordMotion, but for a stance move the next frame returns to the
    // move list without waiting for keys.
    frame({press(Key::B)});
    EXPECT_EQ(creator.phase, Creator::RecordMotion);
    frame({release(Key::B)});
    EXPECT_EQ(creator.phase, Creator::EditMoves);
    // The first row, sim_Stand, is assigned, and the stray motion is gone.
    EXPECT_EQ(creator.fighter.config.moves[Move::Stand], "sim_Stand");
    EXPECT_EQ(creator.fighter.config.motions[Move::Stand], "");
}

TEST_F(CreatorFlow, RemoveEmptiesACustomSlot) {
    Player::Config config = stance;
    config.moves[Move::Custom02] = "fixSuper";
    config.motions[Move::Custom02] = "41236C";
    g::save.playerConfigs[0] = config;
    openSlot(0);
    openCustomSlot(2);
    // Normal holds fixNormal and sim_jab; then the blank row, REMOVE, BACK.
    const std::vector<Menu::Option> options = creator.getAnimationOptions();
    // The count pins the layout, so index 6 is known to be REMOVE before it is chosen.
    ASSERT_EQ(options.size(), 10u);
    EXPECT_EQ(options[6].id, Creator::Remove);
    creator.animationSelection = 6;
    // Choosing REMOVE returns to the move list and clears both the animation name and the motion.
    tap(Key::B);
    EXPECT_EQ(creator.phase, Creator::EditMoves);
    EXPECT_EQ(creator.fighter.config.moves[Move::Custom02], "");
    EXPECT_EQ(creator.fighter.config.motions[Move::Custom02], "");
}

TEST_F(CreatorFlow, AddThenBackRemovesTheNewClothAndAChosenItemKeepsTheOldColour) {
    Player::Config config = stance;
    config.clothes = {{"fixHat", 10, 20, 30}};
    g::save.playerConfigs[0] = config;
    openSlot(0);
    chooseInModify(CostumeRow);
    ASSERT_EQ(creator.phase, Creator::EditCostume);
    tap(Key::Down); // skips the blank row to ADD
    EXPECT_EQ(creator.clothSelection, 2);
    // B on ADD appends a new cloth at once, at index 1, and opens the item list for it.
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseClothing);
    EXPECT_EQ(creator.fighter.config.clothes.size(), 2u);
    EXPECT_EQ(creator.editCloth, 1);
    // D from the list drops the cloth that was just appended, leaving the clothes as they were
    // loaded.
    tap(Key::D);
    EXPECT_EQ(creator.phase, Creator::EditCostume);
    EXPECT_EQ(creator.fighter.config.clothes, config.clothes);

    tap(Key::Up); // back over the blank row to the hat
    EXPECT_EQ(creator.clothSelection, 0);
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseClothing);
    const std::vector<std::string> items = g::save.getClothingList();
    // Looks up the belt's index instead of assuming the order of the store's clothing list.
    const int belt = static_cast<int>(std::find(items.begin(), items.end(), "fixBelt") - items.begin());
    creator.clothingSelection = belt;
    // One frame applies the try-on to cloth 0.
    frame();
    // The try-on: the highlighted item in pulsing pink, at its palest at the frozen time.
    EXPECT_EQ(creator.fighter.config.clothes[0], (Player::Config::Cloth{"fixBelt", 255, 50, 50}));
    // B on an item moves to the colour choice with the garment swapped but its old colour, 10, 20,
    // 30, put back.
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseColour);
    EXPECT_EQ(creator.fighter.config.clothes[0], (Player::Config::Cloth{"fixBelt", 10, 20, 30}));
    // B in the colour choice keeps the colour and returns to the costume list.
    tap(Key::B);
    EXPECT_EQ(creator.phase, Creator::EditCostume);

    // A new cloth gets a colour of its own and can be removed again.
    creator.clothSelection = 2;
    tap(Key::B);
    creator.clothingSelection = belt;
    tap(Key::B);
    ASSERT_EQ(creator.phase, Creator::ChooseColour);
    EXPECT_EQ(creator.fighter.config.clothes.size(), 2u);
    EXPECT_EQ(creator.fighter.config.clothes[1].name, "fixBelt");
    // D in the colour choice goes back to the item list and keeps the new cloth.
    tap(Key::D);
    EXPECT_EQ(creator.phase, Creator::ChooseClothing);
    // REMOVE sits one row past index items.size().
    creator.clothingSelection = static_cast<int>(items.size()) + 1; // REMOVE
    tap(Key::B);
    EXPECT_EQ(creator.phase, Creator::EditCostume);
    EXPECT_EQ(creator.fighter.config.clothes.size(), 1u);
}

TEST_F(CreatorFlow, TestModeKeepsTheFighterOnTheSpotAndTauntWithdrawsTheConfirmation) {
    g::save.playerConfigs[0] = stance;
    openSlot(0);
    chooseInModify(ConfirmRow);
    ASSERT_TRUE(creator.testMode);
    ASSERT_TRUE(creator.ready);
    // Right is held for 30 frames, and furthest tracks the largest distance from x = 0 in either
    // direction.
    frame({press(Key::Right)});
    float furthest = 0;
    for (int i = 0; i < 30; i++) {
        frame();
        furthest = std::max(furthest, std::abs(creator.fighter.state.position.x));
    }
    EXPECT_LE(furthest, 2.f) << "walking never carries the fighter off the spot";
    // Up is pressed once and then released, and the height is read on each of the next 10 frames.
    frame({release(Key::Right), press(Key::Up)});
    float highest = 0;
    for (int i = 0; i < 10; i++) {
        frame({release(Key::Up)});
        highest = std::max(highest, creator.fighter.state.position.y);
    }
    EXPECT_GT(highest, 5.f) << "the fighter jumps";
    EXPECT_TRUE(creator.ready);
    // Taunt in test mode leaves it, withdraws ready and returns to the modify menu.
    frame({press(Key::Taunt)});
    EXPECT_FALSE(creator.testMode);
    EXPECT_FALSE(creator.ready);
    EXPECT_EQ(creator.phase, Creator::Modify);
}

} // namespace
} // namespace creator_test
