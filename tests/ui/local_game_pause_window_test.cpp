// The pause overlay of a local match: every seat of the match and the pointer can work it, and
// Escape or D resume.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/local_game_pause.h"

#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

namespace {
using Key = sf::Keyboard;
using Choice = PauseOverlay::Choice;

class Pause : public ::testing::Test {
protected:
    StoreWorkDir dir;
    PauseOverlay pause;

    void SetUp() override {
        screen_input::openWindow();
        for (int seat = 0; seat < 4; seat++) {
            g::save.buttonConfigs[seat] = Button::Config();
            g::save.loadButtonConfig(seat);
        }
    }
    Choice frame(std::initializer_list<Key::Key> keys, Vector2 pointer = {-100, -100}, bool click = false) {
        return screen_input::runFrame(
            [&] {
                const Choice choice = pause.update(2);
                pause.draw(2);
                return choice;
            },
            keys, pointer, click);
    }
};

TEST_F(Pause, SeatsMoveAndChooseEscapeAndDResume) {
    EXPECT_EQ(frame({}), Choice::Open);
    EXPECT_EQ(frame({Key::Escape}), Choice::Resume);
    EXPECT_EQ(frame({Key::O}), Choice::Resume);       // seat 0's D
    EXPECT_EQ(frame({Key::Numpad6}), Choice::Resume); // seat 1's D
    EXPECT_EQ(pause.selection, PauseOverlay::Resume);
    EXPECT_EQ(frame({Key::J}), Choice::Resume);
    EXPECT_EQ(frame({Key::Down}), Choice::Open); // seat 1's Down
    EXPECT_EQ(pause.selection, PauseOverlay::Leave);
    EXPECT_EQ(frame({Key::Numpad1}), Choice::Leave);
    EXPECT_EQ(frame({Key::W}), Choice::Open);
    EXPECT_EQ(pause.selection, PauseOverlay::Resume);
}

TEST_F(Pause, ThePointerHighlightsARowAndAClickChoosesIt) {
    const Rectangle leave = PauseOverlay::rowArea(PauseOverlay::Leave, g::video.getSize());
    const Vector2 onLeave{leave.x + leave.w / 2, leave.y + leave.h / 2};
    EXPECT_EQ(frame({}, onLeave), Choice::Open);
    EXPECT_EQ(pause.selection, PauseOverlay::Leave);
    EXPECT_EQ(frame({}, onLeave, true), Choice::Leave);
    const Rectangle resume = PauseOverlay::rowArea(PauseOverlay::Resume, g::video.getSize());
    EXPECT_EQ(frame({}, {resume.x + 1, resume.y + 1}, true), Choice::Resume);

    // Resting over "Leave Match", the pointer leaves the rows to the keys: Up selects "Resume" and
    // B chooses it.
    EXPECT_EQ(frame({}, onLeave), Choice::Open);
    EXPECT_EQ(pause.selection, PauseOverlay::Leave);
    EXPECT_EQ(frame({Key::W}, onLeave), Choice::Open);
    EXPECT_EQ(pause.selection, PauseOverlay::Resume);
    EXPECT_EQ(frame({}, onLeave), Choice::Open);
    EXPECT_EQ(pause.selection, PauseOverlay::Resume);
    EXPECT_EQ(frame({Key::J}, onLeave), Choice::Resume);
}
} // namespace
