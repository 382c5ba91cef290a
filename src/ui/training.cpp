/*
 * Runs a training session as a screen of its own. Each frame either hands input to the open
 * training menu, or reads the pad, takes taunt-held commands out of it and steps the match. It
 * then draws the match, the overlay, a status band and the menu on top. The session starts from
 * the saved training settings, and remember() writes them back, for example when the menu closes,
 * a recording stops or the player leaves. Training::run and Training::fromCreator only choose the
 * two fighters and the seed before handing over to Training::session.
 */
#include "ui/training.h"

#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/cpu_column.h"
#include "ui/creator_tools.h"
#include "ui/frame_loop.h"
#include "ui/versus_cpu.h"

#include <SFML/Audio/Sound.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <random>

namespace {
const char* const Font = "Anton-Regular";
const char* const Hints =
    "Escape or Taunt+D: training menu    Taunt+Left / Right: corner    Taunt+Down: centre    "
    "Taunt+Up: round start    Taunt+A: record    Taunt+B: play";

// Two random_device draws make one seed: the first is shifted into the high 32 bits and the second
// is OR-ed into the low ones.
uint64_t freshSeed() {
    return (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

// Looks the button up in the seat's bindings and asks the input state about that key on the
// bindings' controller.
bool held(const Button::Config& bindings, int button) {
    return g::input.held(bindings.index, bindings.button[button]);
}

bool pressed(const Button::Config& bindings, int button) {
    return g::input.pressed(bindings.index, bindings.button[button]);
}

// The player's settings as the session changed them, kept in save/ when they differ.
void remember(const TrainingSettings& settings) {
    // Equal settings return early, so closing the menu without changes writes nothing. New
    // settings stay in memory even when the file write fails; the failure only plays the error
    // sound.
    if (settings == g::save.training) return;
    g::save.training = settings;
    if (!g::save.saveTrainingConfig()) CreatorTools::playSound("error");
}
} // namespace

TrainingScreen::TrainingScreen(const Player::Config& fighter, const Player::Config& dummy, int playerSeat,
                               uint64_t seed)
    : session(fighter, dummy, g::save.training, seed), seat(playerSeat) {
    say("Training: press Escape for the training menu");
}

void TrainingScreen::say(std::string text) {
    message = std::move(text);
    messageFrames = MessageFrames;
}

// Taunt is never passed on while it is held. It reaches the fighter for the one frame of its
// release, and only if no command was pressed during the hold. Once a command has run, every
// button stays blanked until taunt is let go, so a direction pressed for a reset does not also
// move the fighter.
Button::Flag TrainingScreen::readPad() {
    const Button::Config bindings = g::save.getButtonConfig(seat);
    Button::Flag pad = SeatInput::read(seat);
    const bool tauntNow = held(bindings, Button::Taunt);
    if (!tauntNow) {
        // A taunt press that carried no command is the fighter's taunt.
        if (tauntHeld && !commandUsed) pad.Taunt = 1;
        tauntHeld = false;
        commandUsed = false;
        return pad;
    }
    tauntHeld = true;
    pad.Taunt = 0;
    // Each direction pressed this frame resets in turn, so two at once end at the later entry's
    // point, and that entry's message is the one shown.
    static constexpr struct {
        int button;
        TrainingSession::ResetPoint point;
    } Resets[] = {{Button::Left, TrainingSession::LeftCorner},
                  {Button::Right, TrainingSession::RightCorner},
                  {Button::Down, TrainingSession::Centre},
                  {Button::Up, TrainingSession::RoundStart}};
    for (const auto& reset : Resets) {
        if (!pressed(bindings, reset.button)) continue;
        session.reset(reset.point);
        say(std::string("Reset to ") + TrainingSession::ResetPointName[reset.point]);
        commandUsed = true;
    }
    if (pressed(bindings, Button::A)) {
        // A throwaway menu runs the same change() as the menu's Record row, with step 0 standing
        // for its B, so the shortcut and the menu start, stop and word recordings alike. The
        // settings are saved unless a recording is left running.
        TrainingMenu shortcut;
        shortcut.change(session, TrainingMenu::Record, 0);
        say(shortcut.message);
        if (!session.recording()) remember(session.settings);
        commandUsed = true;
    }
    if (pressed(bindings, Button::B)) {
        TrainingMenu shortcut;
        shortcut.change(session, TrainingMenu::Play, 0);
        say(shortcut.message);
        commandUsed = true;
    }
    if (pressed(bindings, Button::D)) {
        // Opens on the row the menu was last closed on.
        menu.emplace();
        menu->selection = menuRow;
        commandUsed = true;
    }
    return commandUsed ? Button::Flag() : pad;
}

void TrainingScreen::closeMenu() {
    // Keeps the row for the next opening and shows what the last change did; the menu must still
    // be open when this is called.
    menuRow = menu->selection;
    if (!menu->message.empty()) say(menu->message);
    menu.reset();
    remember(session.settings);
}

bool TrainingScreen::frame() {
    bool stay = true;
    // While the menu is open the match is not stepped at all, and Escape is left to the menu to
    // read, which closes it.
    if (menu) {
        const TrainingMenu::Result result = menu->update(session, seat);
        if (result == TrainingMenu::Result::Leave) stay = false;
        if (result != TrainingMenu::Result::Open) closeMenu();
    } else if (g::input.pressed(ControllerSlot::Keyboard, sf::Keyboard::Escape)) {
        menu.emplace();
        menu->selection = menuRow;
    } else {
        // Compared after the step, so a recording that ended during this frame, whether by taunt +
        // A or inside the step, is announced and saved here.
        const bool wasRecording = session.recording();
        const Button::Flag pad = readPad();
        // The taunt + D of this frame opened the menu: the match waits for it.
        if (!menu) session.step(pad);
        if (wasRecording && !session.recording()) {
            say("Recording stopped");
            remember(session.settings);
        }
    }
    session.game().draw();
    overlay.draw(g::video, session, g::video.camera);
    drawStatus();
    if (menu) menu->draw(session, overlay.canvas);
    // Counting down after drawing shows a message for exactly MessageFrames frames: set to 120, it
    // is drawn at 120 and at every count down to 1.
    if (messageFrames > 0) messageFrames--;
    if (!stay) remember(session.settings);
    return stay;
}

// Draws nothing if the font is missing. The status line shows one thing, in this priority: an
// active recording, then playback, then the last message, which keeps counting down unseen while
// either of the others runs.
void TrainingScreen::drawStatus() {
    const sf::Font* font = g::save.getFont(Font);
    if (font == nullptr) return;
    OverlayCanvas& canvas = overlay.canvas;
    const float height = g::video.pixelSize().y;
    canvas.fill({0, height - 30, g::video.pixelSize().x, 30}, sf::Color(0, 0, 0, 170));
    canvas.text(*font, 16, Hints, {16, height - 27}, sf::Color(220, 220, 220));
    std::string status;
    sf::Color colour = sf::Color::White;
    if (session.recording()) {
        // Six frames make a tenth of a second at 60 frames a second: 185 recorded frames give 30
        // tenths, shown as "3.0".
        const int tenths = session.recordedFrames() / 6;
        status = "Recording slot " + std::to_string(session.recordingSlot() + 1) + ": " +
                 std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " of 10 s (Taunt+A stops)";
        colour = sf::Color(255, 90, 90);
    } else if (session.playing()) {
        status = "Playing slot " + std::to_string(session.playingSlot() + 1);
        colour = sf::Color(120, 220, 255);
    } else if (messageFrames > 0) {
        status = message;
    }
    if (!status.empty()) {
        // The band is 20 pixels wider than the text and both are centred, which leaves 10 pixels
        // on each side.
        const float width = OverlayCanvas::textWidth(*font, 22, status);
        canvas.fill({(g::video.pixelSize().x - width) / 2 - 10, height - 64, width + 20, 30},
                    sf::Color(0, 0, 0, 170));
        canvas.text(*font, 22, status, {(g::video.pixelSize().x - width) / 2, height - 62}, colour);
    }
    canvas.draw(g::video);
}

void Training::session(const Player::Config& fighter, const Player::Config& dummy, int seat, uint64_t seed) {
    // A Game is large: the screen lives on the heap.
    auto screen = std::make_unique<TrainingScreen>(fighter, dummy, seat, seed);
    FrameLoop::run([&screen] { return screen->frame(); }, FrameLoop::Events::GameOnly);
}

void Training::fromCreator(const Player::Config& fighter, int seat) {
    // A fresh seed for each test both settles the remembered dummy choice into a slot and seeds
    // the session.
    const uint64_t seed = freshSeed();
    CpuColumn dummyChoice;
    dummyChoice.slot = g::save.training.dummySlot;
    session(fighter, g::save.getPlayerConfig(dummyChoice.resolvedSlot(seed)), seat, seed);
}

void Training::run(uint64_t seed) {
    if (sf::Music* music = g::audio.playMusic(g::save.getMusic("Leaving Home"))) music->setLoop(true);
    // The select opens on the remembered dummy and level. Only when both columns are ready are the
    // picks saved and the session run from seat 0; otherwise the function returns with nothing
    // saved.
    VersusCpuSelect select;
    select.cpu.title = "Dummy";
    select.cpu.slot = g::save.training.dummySlot;
    select.cpu.level = g::save.training.cpuLevel;
    VersusCpuSelect::Step step = VersusCpuSelect::Step::Waiting;
    FrameLoop::run(
        [&] {
            step = select.frame();
            return step == VersusCpuSelect::Step::Waiting;
        },
        FrameLoop::Events::GameOnly);
    if (step != VersusCpuSelect::Step::AllReady) return;
    TrainingSettings settings = g::save.training;
    settings.dummySlot = select.cpu.slot;
    settings.cpuLevel = select.cpu.level;
    remember(settings);
    session(select.human.fighter.config, g::save.getPlayerConfig(select.cpu.resolvedSlot(seed)), 0, seed);
}
