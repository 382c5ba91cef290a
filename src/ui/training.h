#pragma once
// Training mode: one player and a dummy in the same match a fight runs, with the hit boxes, an
// input display, the frame meter, the combo counter and the move's frame data drawn over it.
// Reached from "Training" on the main menu (the player picks a fighter and the dummy's) and from
// the creator's "Test" (the fighter being built, against the remembered dummy).
//
// On the pad, taunt held with a direction resets the position (left or right: that corner,
// down: the centre, up: where the round started); taunt + A starts or stops a recording, taunt
// + B plays one back, taunt + D opens the training menu, as Escape does. A taunt released
// without any of these is a taunt.

#include "fight/training_overlay.h"
#include "fight/training_session.h"
#include "ui/training_menu.h"

#include <cstdint>
#include <optional>
#include <string>

class TrainingScreen {
public:
    // Frames a message stays on screen.
    static constexpr int MessageFrames = 120;

    TrainingScreen(const Player::Config& fighter, const Player::Config& dummy, int seat, uint64_t seed);

    // One frame between clear and display: input, the step, the drawing. False once the player
    // has chosen to leave.
    bool frame();

    TrainingSession session;
    TrainingOverlay overlay;
    std::optional<TrainingMenu> menu;
    int seat = 0;
    std::string message;
    int messageFrames = 0;

private:
    bool tauntHeld = false;
    bool commandUsed = false;
    int menuRow = TrainingMenu::Resume;

    // The pad's buttons for the fighter after taunt commands have been taken out of them.
    Button::Flag readPad();
    void say(std::string text);
    void closeMenu();
    void drawStatus();
};

namespace Training {
// "Training" on the main menu: the player's fighter and the dummy's are picked in a select, then
// the session runs until the player leaves.
void run(uint64_t seed);
// A session of `fighter` played from `seat` against the remembered dummy; returns when the
// player leaves it. The creator's "Test" calls it.
void fromCreator(const Player::Config& fighter, int seat);
// Runs one session until the player leaves or the window closes.
void session(const Player::Config& fighter, const Player::Config& dummy, int seat, uint64_t seed);
} // namespace Training
