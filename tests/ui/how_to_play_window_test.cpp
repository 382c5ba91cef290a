// The "How to play" page and the screen that says why the data set cannot be played with.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/how_to_play.h"
#include "ui/startup_problem.h"

#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Key = sf::Keyboard;
using screen_input::runFrame;

std::string wholePage() {
    std::string text;
    for (const HowToPlay::Line& line : HowToPlay::page())
        text += line.text + "\n";
    return text;
}

class HowToPlayScreen : public ::testing::Test {
protected:
    StoreWorkDir dir;
    void SetUp() override {
        screen_input::openWindow();
        for (int seat = 0; seat < 4; seat++) {
            g::save.buttonConfigs[seat] = Button::Config();
            g::save.loadButtonConfig(seat);
        }
    }
};

// The page tells each seat its keys as they are bound now, and what the issue asks a newcomer be
// told: building and testing a fighter, tagging with taunt, the rematch vote.
TEST_F(HowToPlayScreen, ThePageGivesEverySeatsKeysAndTheRules) {
    EXPECT_EQ(HowToPlay::seatLine(0),
              "Player 1 (Keyboard): move W A S D,  A U,  B J,  C I,  D O,  taunt Semicolon");
    EXPECT_EQ(HowToPlay::seatLine(1).rfind("Player 2 (Keyboard): move Up Left Down Right,  A Numpad4", 0),
              0u);
    EXPECT_NE(HowToPlay::seatLine(2).find("no controller yet"), std::string::npos);
    g::save.saveButtonConfig(2, Button::layoutFor(2, 4));
    EXPECT_EQ(HowToPlay::seatLine(2).rfind("Player 3 (Pad 5 (not connected)): move Stick/Hat Up", 0), 0u);

    const std::string page = wholePage();
    for (const char* needed :
         {"\"Costume\"", "\"MoveList\"", "\"Test\"", "\"Save\"", "\"Confirm\"", "30 points",
          "Taunt tags your partner in", "B for a rematch, D to end", "Escape pauses"})
        EXPECT_NE(page.find(needed), std::string::npos) << needed;
}

TEST_F(HowToPlayScreen, SeatZeroScrollsAndLeaves) {
    for (const Key::Key leave : {Key::O, Key::J, Key::Escape}) {
        HowToPlay screen;
        auto step = [&] { return screen.frame(); };
        EXPECT_EQ(runFrame(step), HowToPlay::Step::Stay);
        runFrame(step, {Key::S});
        runFrame(step, {Key::S});
        EXPECT_EQ(screen.scroll, 2);
        runFrame(step, {Key::W});
        EXPECT_EQ(screen.scroll, 1);
        for (int i = 0; i < 5; i++)
            runFrame(step, {Key::W});
        EXPECT_EQ(screen.scroll, 0);
        EXPECT_EQ(runFrame(step, {leave}), HowToPlay::Step::Leave) << leave;
    }
}

TEST(StartupProblemTest, WrapsAtWordsAndAlwaysHasAFont) {
    struct Case {
        const char* text;
        size_t columns;
        const char* expected;
    };
    for (const Case& c :
         {Case{"No data folder in /tmp/x: start it elsewhere", 20,
               "No data folder in\n/tmp/x: start it\nelsewhere"},
          Case{"short", 20, "short"}, Case{"a-very-long-word-alone here", 5, "a-very-long-word-alone\nhere"},
          Case{"", 10, ""}})
        EXPECT_EQ(StartupProblem::wrapped(c.text, c.columns), c.expected) << c.text;
    // Without the game's fonts the system's serves, so the words always show.
    EXPECT_NE(StartupProblem::anyFont(), nullptr);
}
} // namespace
