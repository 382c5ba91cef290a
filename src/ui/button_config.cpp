/*
 * Runs the controller settings screen as four independent per-seat state machines. frame checks
 * Escape, then calls seatFrame for seats 0 to 3. Each seat reads its bindings from g::save and
 * shows one of three modes in its table area: a two-column Menu::Table in Browse, or a wait for a
 * device or for one input. Seat.stack carries state between frames: in Browse its back element is
 * the table selection, and the waits push their cells onto it and pop them when the wait returns
 * 0. Every change goes through store, which saves the bindings and sets or clears the seat's
 * notice.
 */
#include "ui/button_config.h"

#include "input/input_interpreter.h"
#include "services/paths.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/input_widgets.h"
#include "ui/menu.h"
#include "ui/options.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Window/Joystick.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// These values are negative so they never collide with the button indices 0 to Total-1 used as the
// other rows' ids.
enum Command { ControllerRow = -2, BackRow = -4 };
const char* const Font = "Anton-Regular";
constexpr float Heading = 30;
constexpr float KeyLine = 22;
const sf::Color HeadingColour(140, 200, 255);
const sf::Color KeyLineColour(200, 200, 200);

// The band takes one font row at the bottom of the table area. It is drawn after the table, so it
// covers the table's last row.
void drawNotice(const std::string& notice, Rectangle area) {
    const float row = static_cast<float>(Menu::fontHeight);
    const Rectangle strip{area.x, area.y + area.h - row, area.w, row};
    sf::RectangleShape band({strip.w, strip.h});
    band.setPosition(strip.x, strip.y);
    band.setFillColor(sf::Color(90, 0, 0, 230));
    g::video.draw(band);
    Menu::renderText(notice, Font, sf::Color::White, strip, 0);
}

// Gives the button count of a connected joystick slot. A negative slot, a slot past the joysticks,
// or an unplugged pad gives 0.
unsigned padButtons(int slot) {
    const auto id = static_cast<unsigned>(slot);
    return slot >= 0 && slot < ControllerSlot::Joysticks && sf::Joystick::isConnected(id)
               ? sf::Joystick::getButtonCount(id)
               : 0;
}

// The quarter's heading ("Player 2: Keyboard") and, under the table, the seat's key line.
void drawFrame(int seat, Rectangle quarter, const std::string& hint) {
    // getButtonConfig may reread the file here for a seat that has no controller.
    const std::string device = g::input.controllerName(g::save.getButtonConfig(seat).index);
    Menu::renderText("Player " + std::to_string(seat + 1) + ": " + device, Font, HeadingColour,
                     {quarter.x + 8, quarter.y + 2, quarter.w - 16, Heading - 4}, 0);
    Menu::renderText(hint, Font, KeyLineColour,
                     {quarter.x + 8, quarter.y + quarter.h - KeyLine, quarter.w - 16, KeyLine - 2}, 0);
    // A line between the quarters, so each seat's panel reads as its own.
    sf::RectangleShape edge({quarter.w - 2, quarter.h - 2});
    edge.setPosition(quarter.x + 1, quarter.y + 1);
    edge.setFillColor(sf::Color::Transparent);
    edge.setOutlineColor(sf::Color(70, 70, 90));
    edge.setOutlineThickness(1);
    g::video.draw(edge);
}
} // namespace

// A row's label and value share one id, so choosing either cell acts on the same row.
std::vector<Menu::Option> ButtonConfig::panel(const Button::Config& config) {
    std::vector<Menu::Option> options = {
        Menu::Option(ControllerRow, "Controller", Font),
        Menu::Option(ControllerRow, g::input.controllerName(config.index), Font),
    };
    for (int k = 0; k < Button::Total; k++) {
        options.emplace_back(k, Button::String[k], Font);
        options.emplace_back(k, g::input.buttonName(config.index, config.button[k]), Font);
    }
    options.emplace_back(BackRow, "Back", Font);
    // This empty option fills the value cell of "Back", giving 2 * Rows options and putting "Back"
    // at BackIndex.
    options.emplace_back();
    return options;
}

Rectangle ButtonConfig::quarter(int seat, sf::Vector2u window) {
    const float w = static_cast<float>(window.x) / 2;
    // The hint bar's height is taken off first and the result is clamped at 0 for tiny windows.
    // Seat % 2 picks the column and seat / 2 the row. With a 1280-wide window, seat 3 starts at x
    // = 640 in the lower half.
    const float h = std::max(0.f, static_cast<float>(window.y) - HintBar::Height) / 2;
    return Rectangle{static_cast<float>(seat % 2) * w, static_cast<float>(seat / 2) * h, w, h};
}

Rectangle ButtonConfig::tableArea(int seat, sf::Vector2u window) {
    const Rectangle q = quarter(seat, window);
    return {q.x, q.y + Heading, q.w, std::max(0.f, q.h - Heading - KeyLine)};
}

float ButtonConfig::rowHeight(Rectangle table) {
    // With nine buttons, Rows is 11, so a 220-pixel table gets rows of at most 20 pixels.
    return std::min(static_cast<float>(Menu::fontHeight), table.h / static_cast<float>(Rows));
}

std::string ButtonConfig::seatHint(int j) const {
    const Seat& seat = seats[static_cast<size_t>(j)];
    const std::string player = "Player " + std::to_string(j + 1);
    if (seat.mode == Mode::WaitForController)
        return "Press any key or pad button: " + player + " takes that device";
    if (seat.mode == Mode::WaitForButton) {
        // In WaitForButton the top of the stack is the wait's cell and the button being rebound
        // sits just under it. The clamp keeps the lookup inside Button::String.
        const int button = seat.stack.size() >= 2 ? seat.stack[seat.stack.size() - 2] : 0;
        return "Press the key or pad button for " + std::string(Button::String[std::clamp(button, 0, 8)]);
    }
    if (g::save.getButtonConfig(j).index == -1)
        return "No controller: click \"Controller\", then press a key or pad button";
    using HintBar::keyOf;
    return keyOf(j, Button::Up) + " / " + keyOf(j, Button::Down) + " move   " + keyOf(j, Button::B) +
           " change   " + keyOf(j, Button::D) + " leave";
}

void ButtonConfig::store(int seat, const Button::Config& config) {
    if (g::save.saveButtonConfig(seat, config))
        seats[seat].notice.clear();
    else
        seats[seat].notice =
            "Not saved: " + Paths::saveFile("input" + std::to_string(seat) + ".json").string() +
            " could not be written";
}

ButtonConfig::Step ButtonConfig::seatFrame(int j, sf::Vector2u window) {
    Seat& seat = seats[j];
    // This is a copy: edits reach the save only through store.
    Button::Config config = g::save.getButtonConfig(j);
    const Rectangle area = tableArea(j, window);
    switch (seat.mode) {
    case Mode::Browse: {
        const std::vector<Menu::Option> options = panel(config);
        // A result of 1 leaves the screen, and 0 means a row was chosen. Any other result changes
        // nothing this frame.
        const int result = Menu::Table(options, 2, true, &seat.stack.back(), j, area, rowHeight(area));
        if (result == 1) return Step::Leave;
        if (result != 0) break;
        const int id = options[static_cast<size_t>(seat.stack.back())].id;
        if (id == BackRow) return Step::Leave;
        // A button of a seat without a device could never be pressed: the device comes first, and
        // with it the whole layout.
        if (id == ControllerRow || (id >= 0 && config.index == -1)) {
            seat.mode = Mode::WaitForController;
            // This pushes the cell that WaitForController writes the chosen slot into.
            seat.stack.push_back(0);
        } else if (id >= 0) {
            seat.mode = Mode::WaitForButton;
            // The button index is pushed below the wait's cell; seatHint reads it from there.
            seat.stack.push_back(id);
            seat.stack.push_back(0);
        }
        break;
    }
    case Mode::WaitForController:
        if (Menu::WaitForController(&seat.stack.back(), j, area) == 0) {
            const int slot = seat.stack.back();
            seat.stack.pop_back();
            // A new device comes with its whole layout; the same one again keeps the player's own.
            if (slot != config.index) config = Button::layoutFor(j, slot, padButtons(slot));
            store(j, config);
            seat.mode = Mode::Browse;
        }
        break;
    case Mode::WaitForButton:
        if (Menu::WaitForInput(&seat.stack.back(), j, area) == 0) {
            const int code = seat.stack.back();
            // The pops run in reverse push order: first the input code, then the button index.
            // This leaves only the table selection.
            seat.stack.pop_back();
            const int button = seat.stack.back();
            seat.stack.pop_back();
            config.button[button] = code;
            store(j, config);
            seat.mode = Mode::Browse;
        }
        break;
    }
    // The heading, key line and border are drawn every frame in every mode. The notice goes last
    // so it stays on top.
    drawFrame(j, quarter(j, window), seatHint(j));
    if (!seat.notice.empty()) drawNotice(seat.notice, area);
    return Step::Stay;
}

ButtonConfig::Step ButtonConfig::frame() {
    // Escape is taken before any wait can take it as the awaited press.
    if (Options::escapePressed()) return Step::Leave;
    const sf::Vector2u size = g::video.getSize();
    // When seat 0 leaves, seats 1 to 3 are neither handled nor drawn in that frame.
    for (int j = 0; j < 4; j++)
        if (seatFrame(j, size) == Step::Leave) return Step::Leave;
    drawHintBar(g::video, "Each player sets up in their own quarter   Escape: back to Options");
    return Step::Stay;
}

void ButtonConfig::run() {
    ButtonConfig screen;
    // The loop goes on while frame returns Stay.
    FrameLoop::run([&screen] { return screen.frame() == Step::Stay; });
}
