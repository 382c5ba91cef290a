// The main menu's entries and its highlight, driven frame by frame.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/main_menu.h"

#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

namespace {
using Key = sf::Keyboard;
using screen_input::runFrame;

// Every row's id differs from its position, so the table is checked entry by entry, in order: id,
// text and the Anton-Regular font.
TEST(MainMenu, NetPlayComesFirstAndTheMenuActsOnTheIdNotTheRow) {
    const struct {
        int id;
        const char* text;
    } rows[] = {{2, "NetPlay"},    {0, "Local 2P Fight"}, {1, "Local 4P Fight"}, {5, "Versus CPU"},
                {6, "Training"}, {7, "Replays"},         {3, "Options"},        {8, "How to play"},
                {4, "Exit"}};
    // ASSERT stops the test here, so the loop never indexes past the end of either array.
    ASSERT_EQ(MainMenu::menuOptions.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(MainMenu::menuOptions[i].id, rows[i].id) << i;
        EXPECT_EQ(MainMenu::menuOptions[i].text, rows[i].text) << i;
        EXPECT_EQ(MainMenu::menuOptions[i].font, "Anton-Regular") << i;
    }
}

TEST(MainMenu, SeatZeroAndThePointerChooseAndExitClosesTheWindow) {
    StoreWorkDir dir;
    screen_input::openWindow();
    g::save.loadButtonConfig(0);
    EXPECT_EQ(MainMenu::hover, 0);
    EXPECT_EQ(runFrame(MainMenu::frame), -1);
    // S is seat 0's Down here: the highlight moves from row 0 to row 1, and still nothing is
    // chosen.
    EXPECT_EQ(runFrame(MainMenu::frame, {Key::S}), -1);
    EXPECT_EQ(MainMenu::hover, 1);
    // D (seat 0's back) and Escape leave nothing on the home screen.
    EXPECT_EQ(runFrame(MainMenu::frame, {Key::O}), -1);
    EXPECT_EQ(runFrame(MainMenu::frame, {Key::Escape}), -1);
    // J chooses the highlighted row 1, returning Local2P and leaving the highlight where it was.
    EXPECT_EQ(runFrame(MainMenu::frame, {Key::J}), MainMenu::Local2P);
    EXPECT_EQ(MainMenu::hover, 1);

    // Rows are 30 pixels high under the title, across the whole window.
    const float top = MainMenu::listArea(g::video.getSize()).y;
    EXPECT_EQ(top, MainMenu::TitleHeight);
    // y = top + 8 * 30 + 15 is the middle of row 8, the last row, so the click chooses Exit and
    // moves the highlight there.
    EXPECT_EQ(runFrame(MainMenu::frame, {}, {320, top + 8 * 30 + 15}, true), MainMenu::Exit);
    EXPECT_EQ(MainMenu::hover, 8);
    MainMenu::act(MainMenu::Exit);
    EXPECT_FALSE(g::video.isOpen());
}
} // namespace
