// The option record, selection cycling and the table's navigation, scrolling and pointer, driven
// frame by frame without a window.
#include "input/input_interpreter.h"
#include "services/save.h"
#include "ui/menu.h"

#include "support/sim_fixture.h"
#include "support/store_workdir.h"
#include "ui/menu_memory.h"
#include "ui/widget_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
using Menu::Option;
using namespace widget_test;

// Options from a pattern: 't' a text option whose id is its index, '.' a blank.
std::vector<Option> optionsOf(const std::string& pattern) {
    std::vector<Option> options;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == 't')
            options.emplace_back(static_cast<int>(i), "Item " + std::to_string(i), "Anton-Regular");
        else
            options.emplace_back();
    }
    return options;
}

TEST(MenuOptionTest, CopiesDeeplyAndMovesLeaveABlank) {
    Option text(4, "Fight", "Anton-Regular");
    Option copy = text;
    copy.text[0] = 'L';
    EXPECT_EQ(text.text, "Fight");
    EXPECT_EQ(copy.text, "Light");

    Player fighter;
    fighter.config.motions[Move::Custom00] = "236A";
    Option preview(7, fighter, Rectangle{-20, 80, 40, 80});
    Option moved = std::move(preview);
    EXPECT_EQ(moved.kind, Option::FighterKind);
    EXPECT_EQ(moved.id, 7);
    EXPECT_EQ(moved.player.config.motions[Move::Custom00], "236A");
    EXPECT_EQ(moved.bounds, (Rectangle{-20, 80, 40, 80}));
    EXPECT_TRUE(preview.blank());
    EXPECT_EQ(preview.player.config.motions[Move::Custom00], "");

    Option assigned;
    assigned = std::move(text);
    EXPECT_EQ(assigned.text, "Fight");
    EXPECT_EQ(assigned.kind, Option::TextKind);
    EXPECT_TRUE(text.blank());
    EXPECT_TRUE(text.text.empty());
}

TEST(MenuOptionTest, AnEmptyRectangleFramesTheFightersBoundingBox) {
    Player fighter;
    fighter.state.position = {30, 0};
    const Rectangle box = fighter.getRealBoundingBox();
    ASSERT_GT(box.w, 0);
    for (const Rectangle given : {Rectangle{0, 0, 0, 0}, Rectangle{5, 5, 10, 0}, Rectangle{5, 5, 0, 10}})
        EXPECT_EQ(Option(1, fighter, given).bounds, box);
    EXPECT_EQ(Option(1, fighter, Rectangle{1, 2, 3, 4}).bounds, (Rectangle{1, 2, 3, 4}));
}

TEST(CycleIndexTest, WrapsAndSkipsBlanks) {
    struct Case {
        const char* pattern;
        int selection, step, expected;
    };
    const Case cases[] = {
        {"ttttt", 4, 1, 0},
        {"ttttt", 0, -1, 4},
        {"t.t", 0, 1, 2},
        {"t.t", 2, -1, 0},
        {"t.t", 1, 0, 2},
        {"ttt", 7, 0, 0},
        {"ttt", -5, 0, 2},
        {"ttt", 1, 0, 1},
        {"ttttttt", 1, -3, 6},
        {"ttttttt", 5, 3, 0},
        {"tt.tt", 1, 1, 3},
        {"tt.tt", 4, 2, 0},
        {"..t..", 3, -1, 2},
        // Every option blank: the walk stops where it started.
        {"...", 1, 1, 1},
        {"...", 1, 0, 1},
        {"...", 9, 0, 0},
        // Selections at the ends of int must not overflow.
        {"ttt", INT_MAX, 1, 0},
        {"ttt", INT_MIN, -1, 2},
        {"ttt", 0, INT_MIN, 2},
    };
    for (const Case& c : cases) {
        int selection = c.selection;
        cycleIndex(optionsOf(c.pattern), &selection, c.step);
        EXPECT_EQ(selection, c.expected) << c.pattern << " from " << c.selection << " by " << c.step;
    }
    int untouched = 5;
    cycleIndex({}, &untouched, 1);
    EXPECT_EQ(untouched, 5);
    cycleIndex(optionsOf("tt"), nullptr, 1);
}

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetInput();
        savedBindings = g::save.buttonConfigs;
        g::save.buttonConfigs[0] = seatBindings();
        sim::registerSounds({"cycle", "select"});
        sim::silence();
        for (int p = 0; p < Menu::memory::Entries; p++) {
            Menu::memory::scroll[p] = 0;
            Menu::memory::items[p] = 0;
            Menu::memory::pointerLeads[p] = false;
        }
    }
    void TearDown() override {
        g::save.buttonConfigs = savedBindings;
        resetInput();
        sim::silence();
    }

    // One frame of a table with nothing on screen to draw into.
    int frame(const std::vector<Option>& options, int columns, bool rowSelect, int* selection,
              Rectangle area = {0, 0, 0, 0}, float rowHeight = 30, int player = 0) {
        const int result = Menu::Table(options, columns, rowSelect, selection, player, area, rowHeight);
        nextFrame();
        return result;
    }

    StoreWorkDir dir;
    std::array<Button::Config, 4> savedBindings;
};

TEST_F(TableTest, NavigatesOneStepPerPress) {
    struct Case {
        const char* pattern;
        int columns;
        bool rowSelect;
        int selection;
        std::vector<int> buttons;
        int expected;
    };
    const Case cases[] = {
        {"ttttt", 1, true, 4, {Button::Down}, 0},
        {"ttttt", 1, true, 0, {Button::Up}, 4},
        {"t.t", 1, true, 0, {Button::Down}, 2},
        {"t.t", 1, true, 2, {Button::Up}, 0},
        {"ttttttt", 3, false, 1, {Button::Up}, 6},
        {"ttttttt", 3, false, 5, {Button::Down}, 0},
        {"ttttttt", 3, false, 2, {Button::Right}, 3},
        {"ttttttt", 3, false, 0, {Button::Left}, 6},
        // With whole rows selected, Left and Right are not read and a cell is moved to its row.
        {"tttttt", 3, true, 4, {}, 3},
        {"tttttt", 3, true, 0, {Button::Right}, 0},
        {"tttttt", 3, true, 1, {Button::Down}, 3},
        // Up and Down in one frame: Up first, then Down.
        {"ttttt", 1, true, 0, {Button::Up, Button::Down}, 0},
        // A selection beyond a shortened list comes back to the start.
        {"ttt", 1, true, 7, {}, 0},
    };
    for (const Case& c : cases) {
        resetInput();
        int selection = c.selection;
        for (int b : c.buttons)
            press({b});
        frame(optionsOf(c.pattern), c.columns, c.rowSelect, &selection);
        EXPECT_EQ(selection, c.expected) << c.pattern << " x" << c.columns << " from " << c.selection;
        // Held, not pressed again: nothing moves on the next frame.
        const int held = selection;
        frame(optionsOf(c.pattern), c.columns, c.rowSelect, &selection);
        EXPECT_EQ(selection, held) << c.pattern << " x" << c.columns << " held";
    }
}

TEST_F(TableTest, PlaysCycleWhenTheSelectionMovesAndSelectWhenChosen) {
    int selection = 7;
    EXPECT_EQ(frame(optionsOf("ttt"), 1, true, &selection), 2);
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(sim::timesPlayed("cycle"), 1);
    EXPECT_EQ(sim::timesPlayed("select"), 0);

    sim::silence();
    press({Button::Up, Button::Down}); // back where it was: no sound
    EXPECT_EQ(frame(optionsOf("ttt"), 1, true, &selection), 2);
    EXPECT_EQ(sim::timesPlayed("cycle"), 0);

    press({Button::B});
    EXPECT_EQ(frame(optionsOf("ttt"), 1, true, &selection), 0);
    EXPECT_EQ(sim::timesPlayed("select"), 1);
    EXPECT_EQ(sim::timesPlayed("cycle"), 0);
}

TEST_F(TableTest, BChoosesAndDGoesBack) {
    struct Case {
        const char* pattern;
        std::vector<int> buttons;
        int expected;
    };
    const Case cases[] = {
        {"ttt", {Button::B}, 0},
        {"ttt", {Button::D}, 1},
        {"ttt", {Button::B, Button::D}, 0},
        {"ttt", {Button::A, Button::C, Button::Taunt}, 2},
        // Nothing to choose among blanks or in an empty list; going back still works.
        {"...", {Button::B}, 2},
        {"...", {Button::D}, 1},
        {"", {Button::B}, 2},
        {"", {Button::D}, 1},
    };
    for (const Case& c : cases) {
        resetInput();
        for (int b : c.buttons)
            press({b});
        int selection = 0;
        EXPECT_EQ(frame(optionsOf(c.pattern), 1, true, &selection), c.expected) << "'" << c.pattern << "'";
    }
    press({Button::B});
    EXPECT_EQ(Menu::Table(optionsOf("t"), 1, true, nullptr, 0, {}, 30), 2);
}

TEST_F(TableTest, ScrollEasesATenthOfTheWayPerFrame) {
    // Ten rows of 30 in an area 100 high; row 4 centred needs a scroll of 100.
    const Rectangle area{0, 0, 100, 100};
    int selection = 4;
    const float expected[] = {10, 19, 27.1f, 34.39f};
    for (const float scroll : expected) {
        frame(optionsOf("tttttttttt"), 1, true, &selection, area);
        EXPECT_FLOAT_EQ(Menu::memory::scroll[0], scroll);
    }
    // Back to the top: the scroll falls by a tenth of the remaining way.
    selection = 0;
    frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 34.39f - 3.439f);

    // A list whose rows fit never scrolls, whatever is selected.
    selection = 2;
    for (int i = 0; i < 3; i++)
        frame(optionsOf("ttt"), 1, true, &selection, area);
    EXPECT_EQ(Menu::memory::scroll[0], 0);
}

TEST_F(TableTest, ScrollStopsAtTheEndAndFollowsThePointer) {
    const Rectangle area{0, 0, 100, 100};
    int selection = 9;
    for (int i = 0; i < 200; i++)
        frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 200); // content 300 high less the area's 100

    // A pointer that rests at the top of the area does not lead: the scroll stays on the selection.
    g::input.mousePosition = {50, 5};
    frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 200);
    // Moved there, it focuses the first row and the scroll heads back to 0, and keeps heading there
    // while the pointer rests...
    g::input.mouseMovement = {0, -5};
    frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    g::input.mouseMovement = {0, 0};
    frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 162);
    // ...until a key moves the selection (from row 6, which the pointer took as it moved): the
    // scroll follows the selection again, row 5 heading for 130.
    EXPECT_EQ(selection, 6);
    press({Button::Up});
    frame(optionsOf("tttttttttt"), 1, true, &selection, area);
    release({Button::Up});
    EXPECT_EQ(selection, 5);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 158.8f);
}

TEST_F(TableTest, ScrollMemoryIsPerPlayerAndResetByANewCount) {
    const Rectangle area{0, 0, 100, 100};
    Menu::memory::items[0] = 10;
    Menu::memory::scroll[0] = 50;
    Menu::memory::items[1] = 10;
    Menu::memory::scroll[1] = 80;
    int selection = 0;
    // Another list of the same length keeps the offset and eases on from it.
    frame(optionsOf("tt.tttt.tt"), 1, true, &selection, area);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[0], 45);
    // A different count starts from the top.
    frame(optionsOf("ttttttttttt"), 1, true, &selection, area);
    EXPECT_EQ(Menu::memory::scroll[0], 0);
    EXPECT_EQ(Menu::memory::items[0], 11);
    EXPECT_FLOAT_EQ(Menu::memory::scroll[1], 80);
}

TEST_F(TableTest, SurvivesBadScrollMemoryAreasAndPlayers) {
    const float bad[] = {-1e30f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (const float scroll : bad) {
        Menu::memory::items[0] = 10;
        Menu::memory::scroll[0] = scroll;
        int selection = 0;
        frame(optionsOf("tttttttttt"), 1, true, &selection, {0, 0, 100, 100});
        EXPECT_TRUE(std::isfinite(Menu::memory::scroll[0])) << scroll;
    }
    const Rectangle areas[] = {{0, 0, 0, 0}, {10, 10, -50, -50}, {0, 0, 100, 100}};
    for (const Rectangle area : areas) {
        for (const float rowHeight : {30.f, 0.f, -30.f}) {
            int selection = 1;
            press({Button::Down});
            frame(optionsOf("ttt"), 1, true, &selection, area, rowHeight);
            EXPECT_EQ(selection, 2);
        }
    }
    // Player indices outside 0 to 3 have no bindings and leave the players' memory alone.
    const std::vector<int> items(Menu::memory::items, Menu::memory::items + Menu::memory::Players);
    for (const int player : {-1, 4, 1000}) {
        int selection = 0;
        press({Button::Down});
        EXPECT_EQ(frame(optionsOf("tttttttttt"), 1, true, &selection, {0, 0, 100, 100}, 30, player), 2);
        EXPECT_EQ(selection, 0);
    }
    EXPECT_EQ(std::vector<int>(Menu::memory::items, Menu::memory::items + Menu::memory::Players), items);
}

// The pointer takes the selection only on a frame where it moves or clicks; resting over a cell,
// it leaves the selection to the keys.
TEST_F(TableTest, PointerSelectsOnlyWhenItMovesOrClicks) {
    const Rectangle area{0, 0, 300, 60};
    struct Case {
        const char* what;
        const char* pattern;
        bool rowSelect;
        Vector2 mouse;
        bool moved, click;
        int key; // a seat-0 button pressed this frame, or -1
        int start, expected, result;
    };
    const Case cases[] = {
        {"moved onto a cell", "tttttt", false, {150, 45}, true, false, -1, 0, 4, 2},
        {"resting on a cell", "tttttt", false, {150, 45}, false, false, -1, 0, 0, 2},
        {"clicked without moving", "tttttt", false, {150, 45}, false, true, -1, 0, 4, 0},
        {"moved and clicked, row select", "tttttt", true, {250, 45}, true, true, -1, 0, 3, 0},
        {"resting while Right is pressed", "tttttt", false, {150, 45}, false, false, Button::Right, 4, 5, 2},
        {"resting while Up is pressed", "tttttt", true, {150, 45}, false, false, Button::Up, 3, 0, 2},
        {"moving wins over the keys", "tttttt", false, {150, 45}, true, false, Button::Right, 4, 4, 2},
        {"resting while B chooses the keys' cell",
         "tttttt",
         false,
         {150, 45},
         false,
         false,
         Button::B,
         1,
         1,
         0},
        {"a blank cell", "tttt.t", false, {150, 45}, true, true, -1, 0, 0, 2},
        {"below the area", "tttttt", false, {150, 61}, true, true, -1, 0, 0, 2},
    };
    for (const Case& c : cases) {
        resetInput();
        sim::silence();
        g::input.mousePosition = c.mouse;
        g::input.mouseMovement = c.moved ? Vector2(3, -2) : Vector2(0, 0);
        if (c.click) mouseButton(sf::Event::MouseButtonPressed, sf::Mouse::Left);
        if (c.key >= 0) press({c.key});
        int selection = c.start;
        EXPECT_EQ(frame(optionsOf(c.pattern), 3, c.rowSelect, &selection, area), c.result) << c.what;
        EXPECT_EQ(selection, c.expected) << c.what;
        EXPECT_EQ(sim::timesPlayed("select"), c.result == 0 ? 1 : 0) << c.what;
    }
}

TEST_F(TableTest, PointerMeetsTheScrolledContent) {
    // Ten rows of 30 in an area 90 high, scrolled to the end: the bottom edge shows row 9.
    Menu::memory::items[0] = 10;
    Menu::memory::scroll[0] = 210;
    g::input.mousePosition = {50, 85};
    g::input.mouseMovement = {0, 1};
    int selection = 0;
    frame(optionsOf("tttttttttt"), 1, true, &selection, {0, 0, 100, 90});
    EXPECT_EQ(selection, 9);
    // The pointer above the area picks nothing, though a scrolled-away row lies there.
    g::input.mousePosition = {50, -20};
    selection = 5;
    frame(optionsOf("tttttttttt"), 1, true, &selection, {0, 0, 100, 90});
    EXPECT_EQ(selection, 5);
}
} // namespace
