/*
 * Implements the training menu as rows whose values live in the session's settings. value() turns
 * a row into text, change() steps or toggles a value or carries out an action row, and update()
 * turns this frame's keys and mouse into at most one change() call. Each value change, and each
 * action that closes the menu, leaves its wording in message for the screen to show afterwards.
 * draw() and update() share rowArea(), so the rows the pointer hits are the rows that are drawn.
 */
#include "ui/training_menu.h"

#include "fight/cpu_level.h"
#include "fight/overlay_canvas.h"
#include "fight/training_session.h"
#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/creator_tools.h"

#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>

#include <algorithm>

namespace {
// Layout in pixels: each row is 560 by 30, with a 48-pixel title above the first row.
constexpr float RowWidth = 560;
constexpr float RowHeight = 30;
constexpr float TitleHeight = 48;
constexpr float RowCount = TrainingMenu::Rows;
// These are negative so they can share one list with move slots, which change() tells apart from
// them by their sign.
constexpr int NothingChoice = -1;
constexpr int RecordingChoice = -2;
const char* const Font = "Anton-Regular";

// Indexed by Row, so the order must follow that enum.
const char* const Labels[TrainingMenu::Rows] = {
    "Hit boxes",     "Input display",  "Frame meter",    "Combo counter",
    "Move data",     "Dummy stance",   "Dummy guard",    "After block or get-up",
    "Dummy control", "Computer level", "Recording slot", "Playback",
    "Record",        "Play recording", "Reset position", "Resume",
    "Leave training"};
// Each is indexed directly by its setting's number. ResetNames is indexed by resetChoice, the same
// number change() casts to a reset point.
const char* const StanceNames[] = {"Stand", "Crouch", "Jump"};
const char* const GuardNames[] = {"None", "All", "After first hit", "Random"};
const char* const ControlNames[] = {"Idle", "Computer", "Record and play back"};
const char* const ResetNames[] = {"Centre", "Left corner", "Right corner", "Round start"};

// Steps around a cycle and stays in range for negative steps: wrap(0, -1, 3) is ((-1 % 3) + 3) % 3
// = 2.
int wrap(int value, int step, int count) {
    return ((value + step) % count + count) % count;
}

std::string onOff(bool on) {
    return on ? "On" : "Off";
}

// Slots are stored counting from 0 and shown counting from 1.
std::string slotName(int slot) {
    return slot == TrainingSettings::RandomSlot ? "Random" : "Slot " + std::to_string(slot + 1);
}

// Seconds of a recording, to a tenth.
std::string length(const std::vector<uint32_t>& recording) {
    // Six entries make a tenth of a second at 60 frames a second: 125 entries give 20 tenths,
    // shown as "2.0 s".
    const int tenths = static_cast<int>(recording.size()) / 6;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// The slot a recording goes into: the chosen one, or the first when "random" is chosen.
int recordSlot(const TrainingSettings& settings) {
    return settings.playbackSlot == TrainingSettings::RandomSlot ? 0 : settings.playbackSlot;
}

bool pressedBy(int seat, int button) {
    return CreatorTools::seatPressed(seat, button);
}

} // namespace

const char* TrainingMenu::label(int row) {
    return row >= 0 && row < Rows ? Labels[row] : "";
}

// Only custom moves for which the dummy has both an animation and a motion are offered, in slot
// order.
std::vector<int> TrainingMenu::reactionChoices(const TrainingSession& session) {
    std::vector<int> choices{NothingChoice};
    const Player& dummy = session.game().players[TrainingSession::DummySlot];
    for (int slot = Move::Custom00; slot < Move::Total; slot++)
        if (dummy.getAnimation(slot) != nullptr && !dummy.config.motions[slot].empty())
            choices.push_back(slot);
    choices.push_back(RecordingChoice);
    return choices;
}

std::string TrainingMenu::value(const TrainingSession& session, int row) const {
    const TrainingSettings& s = session.settings;
    switch (row) {
    case Boxes:
        return onOff(s.boxes);
    case Inputs:
        return onOff(s.inputs);
    case Meter:
        return onOff(s.frameMeter);
    case Combo:
        return onOff(s.combo);
    case MoveData:
        return onOff(s.moveData);
    case Stance:
        return StanceNames[s.stance];
    case Guard:
        return GuardNames[s.guard];
    case Reaction: {
        if (s.reaction == TrainingSettings::DoNothing) return "Nothing";
        if (s.reaction == TrainingSettings::DoRecording) return "Recording";
        // A move that is no longer found on the dummy reads as "Nothing", even though the setting
        // still names it.
        const Player& dummy = session.game().players[TrainingSession::DummySlot];
        const Animation* move = dummy.getAnimation(s.reactionMove);
        return move == nullptr ? "Nothing" : move->name + " (" + dummy.config.motions[s.reactionMove] + ")";
    }
    case Control:
        return ControlNames[s.control];
    case Level:
        return std::to_string(s.cpuLevel);
    case Slot: {
        if (s.playbackSlot == TrainingSettings::RandomSlot) return "Random";
        // The index is not range-checked here, so playbackSlot must be a real slot whenever it is
        // not the random choice.
        const std::vector<uint32_t>& recording = s.recordings[static_cast<size_t>(s.playbackSlot)];
        return slotName(s.playbackSlot) + (recording.empty() ? " (empty)" : " (" + length(recording) + ")");
    }
    case PlaybackMode:
        return s.playbackLoop ? "Loop" : "On demand";
    case Record:
        return session.recording() ? "Stop" : "into " + slotName(recordSlot(s));
    case Reset:
        return ResetNames[resetChoice];
    // Play, Resume and Leave have no value, so nothing is drawn on their right.
    default:
        return "";
    }
}

// Toggled rows ignore the step, so any step flips them, while cycled rows given step 0 stay as
// they are. Action rows act only on step 0 and then close the menu. The exceptions are Resume and
// Leave, which return their own result, and Reset, where Left/Right choose the point instead of
// acting.
TrainingMenu::Result TrainingMenu::change(TrainingSession& session, int row, int step) {
    TrainingSettings& s = session.settings;
    switch (row) {
    case Boxes:
        s.boxes = !s.boxes;
        break;
    case Inputs:
        s.inputs = !s.inputs;
        break;
    case Meter:
        s.frameMeter = !s.frameMeter;
        break;
    case Combo:
        s.combo = !s.combo;
        break;
    case MoveData:
        s.moveData = !s.moveData;
        break;
    case Stance:
        s.stance = wrap(s.stance, step, TrainingSettings::StanceCount);
        break;
    case Guard:
        s.guard = wrap(s.guard, step, TrainingSettings::GuardCount);
        break;
    case Reaction: {
        const std::vector<int> choices = reactionChoices(session);
        // Works on positions in reactionChoices(), and a move missing from the list starts from
        // "Nothing". With choices [Nothing, m1, m2, Recording], stepping 1 from Recording at index
        // 3 wraps to index 0, which is Nothing.
        const int current = s.reaction == TrainingSettings::DoNothing     ? NothingChoice
                            : s.reaction == TrainingSettings::DoRecording ? RecordingChoice
                                                                          : s.reactionMove;
        const auto found = std::find(choices.begin(), choices.end(), current);
        const int at = found == choices.end() ? 0 : static_cast<int>(found - choices.begin());
        const int next = choices[static_cast<size_t>(wrap(at, step, static_cast<int>(choices.size())))];
        s.reaction = next == NothingChoice     ? TrainingSettings::DoNothing
                     : next == RecordingChoice ? TrainingSettings::DoRecording
                                               : TrainingSettings::DoMove;
        if (next >= 0) s.reactionMove = next;
        break;
    }
    case Control:
        s.control = wrap(s.control, step, TrainingSettings::ControlCount);
        break;
    case Level:
        // Clamped, not wrapped: the level stops at either end.
        s.cpuLevel = std::clamp(s.cpuLevel + step, CpuLevel::Lowest, CpuLevel::Highest);
        break;
    case Slot:
        // Random, then slots 1 to 3.
        s.playbackSlot = wrap(s.playbackSlot + 1, step, TrainingSettings::RecordingSlots + 1) - 1;
        break;
    case PlaybackMode:
        s.playbackLoop = !s.playbackLoop;
        break;
    case Reset:
        // B resets the position and closes the menu; Left/Right only choose the point, which
        // value() shows.
        if (step == 0) {
            session.reset(static_cast<TrainingSession::ResetPoint>(resetChoice));
            message = std::string("Reset to ") + TrainingSession::ResetPointName[resetChoice];
            return Result::Closed;
        }
        resetChoice = wrap(resetChoice, step, TrainingSession::ResetPoints);
        break;
    case Record:
        if (step != 0) break;
        if (session.recording()) {
            session.stopRecording();
            message = "Recording stopped";
        } else {
            session.startRecording(recordSlot(s));
            message = "Recording " + slotName(recordSlot(s)) + ": you control the dummy";
        }
        return Result::Closed;
    case Play:
        if (step != 0) break;
        session.playRecording();
        message =
            session.playing() ? "Playing " + slotName(session.playingSlot()) : "Nothing recorded to play";
        return Result::Closed;
    case Resume:
        return step == 0 ? Result::Closed : Result::Open;
    case Leave:
        return step == 0 ? Result::Leave : Result::Open;
    default:
        break;
    }
    // Only value rows leave a message here; action rows stepped sideways fall through to this line
    // without one.
    if (row < Record) message = std::string(label(row)) + ": " + value(session, row);
    return Result::Open;
}

// Centres the rows horizontally and the block of title plus rows vertically. In a 1280 by 720
// window, x is (1280 - 560) / 2 = 360 and the first row's top is (720 - 17 * 30 + 48) / 2 = 129.
Rectangle TrainingMenu::rowArea(int row, sf::Vector2u window) {
    const float x = (static_cast<float>(window.x) - RowWidth) / 2;
    const float top = (static_cast<float>(window.y) - RowCount * RowHeight + TitleHeight) / 2;
    return {x, top + static_cast<float>(row) * RowHeight, RowWidth, RowHeight};
}

TrainingMenu::Result TrainingMenu::update(TrainingSession& session, int seat) {
    // Closing takes precedence over every other key this frame.
    if (g::input.pressed(ControllerSlot::Keyboard, sf::Keyboard::Escape) || pressedBy(seat, Button::D))
        return Result::Closed;
    // 2 is outside -1, 0 and 1, so it marks a frame with no change.
    int step = 2; // none
    if (pressedBy(seat, Button::Up)) selection = wrap(selection, -1, Rows);
    if (pressedBy(seat, Button::Down)) selection = wrap(selection, 1, Rows);
    if (pressedBy(seat, Button::Up) || pressedBy(seat, Button::Down))
        g::audio.playSound(g::save.getSound("cycle"), false);
    // Later checks win: Right over Left, and B over both.
    if (pressedBy(seat, Button::Left)) step = -1;
    if (pressedBy(seat, Button::Right)) step = 1;
    if (pressedBy(seat, Button::B)) step = 0;
    const sf::Vector2u window = g::video.getSize();
    // The pointer is checked after the keys. A row under it becomes the selection on every frame
    // the pointer rests there, and a click replaces any step set by a key.
    for (int row = 0; row < Rows; row++) {
        const Rectangle area = rowArea(row, window);
        if (!Screen::pointInRectangle(g::input.mousePosition, area)) continue;
        selection = row;
        if (!g::input.pressed(ControllerSlot::Mouse, sf::Mouse::Left)) continue;
        const float x = g::input.mousePosition.x - area.x;
        // The row is split into thirds of its 560 pixels: x below about 186.7 steps back, x from
        // about 373.3 steps forward, and anything between acts like B.
        step = x < area.w / 3 ? -1 : x >= 2 * area.w / 3 ? 1 : 0;
    }
    if (step == 2) return Result::Open;
    // B on a value row steps it forward, as Right does.
    const bool action = selection >= Record;
    // Action rows get the step as it came, so Left/Right on them do not act; on value rows, B's 0
    // becomes 1.
    const Result result = change(session, selection, action ? step : step == 0 ? 1 : step);
    g::audio.playSound(g::save.getSound("select"), false);
    return result;
}

void TrainingMenu::draw(const TrainingSession& session, OverlayCanvas& canvas) const {
    const sf::Vector2u window = g::video.getSize();
    const sf::Font* font = g::save.getFont(Font);
    if (font == nullptr) return;
    const Rectangle first = rowArea(0, window);
    // The panel reaches 48 pixels below the last row, which leaves room for the key hint line
    // drawn 10 pixels under it.
    const Rectangle panel{first.x - 16, first.y - TitleHeight - 8, first.w + 32,
                          RowCount * RowHeight + TitleHeight + 56};
    canvas.fill(panel, sf::Color(16, 16, 16, 235));
    canvas.frame(panel, 1, sf::Color(200, 200, 200));
    canvas.text(*font, 36, "Training", {first.x, first.y - TitleHeight}, sf::Color::White);
    for (int row = 0; row < Rows; row++) {
        const Rectangle area = rowArea(row, window);
        const bool selected = row == selection;
        const sf::Color colour = selected ? sf::Color::Yellow : sf::Color::White;
        canvas.text(*font, 20, label(row), {area.x + 8, area.y + 2}, colour);
        std::string shown = value(session, row);
        // Arrows frame only a value; action rows without a value show no arrows.
        if (selected && !shown.empty()) shown = "< " + shown + " >";
        const float width = OverlayCanvas::textWidth(*font, 20, shown);
        canvas.text(*font, 20, shown, {area.x + area.w - 8 - width, area.y + 2}, colour);
        if (selected) canvas.frame(area, 1, sf::Color::Yellow);
    }
    const Rectangle last = rowArea(Rows - 1, window);
    canvas.text(*font, 16, "Up/Down choose   Left/Right change   B select   D or Escape close",
                {first.x, last.y + RowHeight + 10}, sf::Color(200, 200, 200));
    canvas.draw(g::video);
}
