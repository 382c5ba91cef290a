// The motion recorder, the button waits, the colour picker and the on-screen keyboard.
#include "ui/input_widgets.h"

#include "fight/player.h"
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/menu.h"
#include "ui/menu_memory.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Bars are one font line tall, so prompts and labels fit inside them.
constexpr float BarHeight = static_cast<float>(Menu::fontHeight);
// The slot the mouse's buttons are read from; LeftMouseButton is the button code checked there for
// dragging the colour bars.
constexpr int MouseSlot = 9;
constexpr int LeftMouseButton = 0;
// Frames a recording waits after the last press before it is finished.
constexpr int MotionLinger = 20;
// The colour picker's bars, one per channel, this far apart.
constexpr float ChannelSpacing = 64;
const sf::Color BarGrey(128, 128, 128, 255);

bool pressed(const Button::Config& bindings, int button) {
    return g::input.pressed(bindings.index, bindings.button[button]);
}
bool held(const Button::Config& bindings, int button) {
    return g::input.held(bindings.index, bindings.button[button]);
}
bool released(const Button::Config& bindings, int button) {
    return g::input.released(bindings.index, bindings.button[button]);
}

// Every widget's first row: the top edge of the area, its full width, one bar high.
Rectangle barOf(Rectangle area) {
    return {area.x, area.y, area.w, BarHeight};
}

void drawBar(Rectangle bar) {
    sf::RectangleShape shape = bar;
    shape.setFillColor(BarGrey);
    g::video.draw(shape);
}

void drawPrompt(Rectangle area, const char* prompt) {
    const Rectangle bar = barOf(area);
    drawBar(bar);
    Menu::renderText(prompt, "Anton-Regular", sf::Color::Black, bar, 0);
}

// The keypad digit of this frame's directions, when any direction changed this frame.
std::string directionOf(const Player& fighter, const Button::Config& bindings) {
    bool changed = false;
    for (int b : {Button::Up, Button::Down, Button::Left, Button::Right})
        changed = changed || pressed(bindings, b) || released(bindings, b);
    // Holding a direction adds nothing; a digit is written only on a frame where a direction is
    // pressed or released, so rolling 236 writes three digits rather than one per frame.
    if (!changed) return "";
    const Vector2 socd = fighter.getSOCD(0);
    // The digit is '5' + x + 3y: with x 1 and y -1 it is '3', down-forward on the keypad; with y 1
    // and x 0 it is '8', up.
    return std::string(1, static_cast<char>('5' + static_cast<int>(socd.x) + 3 * static_cast<int>(socd.y)));
}

// The attack buttons of this frame's input entry, joined by "+": "A", "A+C".
std::string buttonsOf(const Button::Flag& entry) {
    std::string buttons;
    // Index i becomes the letter 'A' + i, so B and D held together give "B+D".
    const bool down[4] = {entry.A != 0, entry.B != 0, entry.C != 0, entry.D != 0};
    for (int i = 0; i < 4; i++) {
        if (!down[i]) continue;
        if (!buttons.empty()) buttons += '+';
        buttons += static_cast<char>('A' + i);
    }
    return buttons;
}

// One channel of a colour by index: 0 red, 1 green, 2 blue.
sf::Uint8& channel(sf::Color& colour, int index) {
    // Any index other than 0 or 1 reads blue.
    return index == 0 ? colour.r : index == 1 ? colour.g : colour.b;
}

void drawGradient(Rectangle bar, sf::Color colour, int index) {
    sf::Color low = colour;
    sf::Color high = colour;
    // The chosen channel runs from 0 at the left edge to 255 at the right while the other two keep
    // their current values, so each point of the bar shows the colour a click there would give.
    channel(low, index) = 0;
    channel(high, index) = 255;
    const sf::Vertex quad[4] = {
        sf::Vertex({bar.x, bar.y}, low),
        sf::Vertex({bar.x + bar.w, bar.y}, high),
        sf::Vertex({bar.x + bar.w, bar.y + bar.h}, high),
        sf::Vertex({bar.x, bar.y + bar.h}, low),
    };
    g::video.draw(quad, 4, sf::Quads);
}

void drawMarker(Rectangle bar, int value) {
    sf::RectangleShape marker({2, BarHeight});
    // The 2-pixel marker is centred on the value's position: 255 puts its centre on the right
    // edge, 0 on the left edge with half of it outside the bar.
    marker.setPosition(bar.x + bar.w * static_cast<float>(value) / 255 - 1, bar.y);
    marker.setFillColor(sf::Color::White);
    marker.setOutlineColor(sf::Color::Black);
    marker.setOutlineThickness(3);
    g::video.draw(marker);
}

// One channel's bar: a mouse drag sets the channel, then gradient, marker and label.
void channelBar(sf::Color& colour, int index, bool selected, Rectangle area) {
    static const char* const Labels[3] = {"Red: ", "Green: ", "Blue: "};
    const Rectangle bar{area.x, area.y + ChannelSpacing * static_cast<float>(index), area.w, BarHeight};
    sf::Uint8& value = channel(colour, index);
    const Vector2 mouse = g::input.mousePosition;
    // bar.w > 0 keeps the division below defined. The drag writes before drawing, so the gradient
    // and marker show the new value in the same frame.
    if (g::input.held(MouseSlot, LeftMouseButton) && bar.w > 0 && Screen::pointInRectangle(mouse, bar))
        value = static_cast<sf::Uint8>(std::clamp((mouse.x - bar.x) / bar.w * 255, 0.f, 255.f));
    drawGradient(bar, colour, index);
    drawMarker(bar, value);
    Menu::renderText(Labels[index] + std::to_string(value), "Anton-Regular",
                     selected ? sf::Color::Yellow : sf::Color::Black, bar, 0);
}

// The keys of the on-screen keyboard, in rows of ten.
std::vector<Menu::Option> keyboardKeys() {
    std::vector<Menu::Option> keys;
    for (char c = 'A'; c <= 'Z'; c++)
        keys.emplace_back(c, std::string(1, c), "Anton-Regular");
    for (char c = '0'; c <= '9'; c++)
        keys.emplace_back(c, std::string(1, c), "Anton-Regular");
    keys.emplace_back(-1, "Delete", "Anton-Regular");
    keys.emplace_back(32, "Space", "Anton-Regular");
    keys.emplace_back(-2, "Enter", "Anton-Regular");
    keys.emplace_back(-3, "Cancel", "Anton-Regular");
    return keys;
}
} // namespace

namespace Menu {

int Motion(std::string* motion, int player, Rectangle area) {
    // Without a string to fill, the widget stays open forever.
    if (motion == nullptr) return Open;
    const Rectangle bar = barOf(area);
    drawBar(bar);
    if (motion->empty())
        renderText("Input Motion...", "Anton-Regular", sf::Color::Black, bar, 0);
    else
        renderText(*motion, "fight", sf::Color::White, bar, 0);

    // A fighter made for this frame only: reading the seat's input into its history lets getSOCD
    // and the input entry be taken from it.
    Player fighter;
    fighter.seat = player;
    fighter.state.inputHistory[0] = SeatInput::read(fighter.seat);
    const Button::Config bindings = g::save.getButtonConfig(player);
    *motion += directionOf(fighter, bindings);
    *motion += buttonsOf(fighter.state.inputHistory[0]);

    // The counter is kept per player between frames in the widget memory. Each press sets it to
    // 20, so the last press of 236A finishes the motion 20 idle frames later.
    int& linger = memory::of(memory::motionData, player);
    bool anyPress = false;
    for (int b = 0; b < Button::Total; b++)
        anyPress = anyPress || pressed(bindings, b);
    // Idle frames stop counting at 0 rather than run the counter down for the whole run.
    linger = anyPress ? MotionLinger : std::max(linger - 1, 0);
    // A recording that is still empty stays open however long it waits.
    return !motion->empty() && linger <= 0 ? Chosen : Open;
}

int WaitForController(int* slot, int player, Rectangle area) {
    (void)player;
    drawPrompt(area, "Press any button...");
    const int controller = g::input.lastController;
    if (controller < 0 || controller > MouseSlot) return Open;
    // The wait completes only on the frame that device's last button is newly pressed, so a press
    // made before the wait began does not complete it.
    if (!g::input.pressed(controller, g::input.controllers[controller].lastButton)) return Open;
    if (slot != nullptr) *slot = controller;
    return Chosen;
}

int WaitForInput(int* button, int player, Rectangle area) {
    drawPrompt(area, "Press any button...");
    // Only the seat's own controller counts; presses on any other device leave the wait open.
    const int controller = g::save.getButtonConfig(player).index;
    // A seat bound to no controller waits for ever.
    if (controller < 0 || controller > MouseSlot) return Open;
    const int code = g::input.controllers[controller].lastButton;
    if (!g::input.pressed(controller, code)) return Open;
    if (button != nullptr) *button = code;
    return Chosen;
}

int ColorPicker(sf::Color* colour, int player, Rectangle area) {
    if (colour == nullptr) return Open;
    int& selected = memory::of(memory::colorSelect, player);
    for (int i = 0; i < 3; i++)
        channelBar(*colour, i, selected == i, area);

    const Button::Config bindings = g::save.getButtonConfig(player);
    if (pressed(bindings, Button::Up)) selected -= 1;
    if (pressed(bindings, Button::Down)) selected += 1;
    // Selection wraps around: Up from red goes to blue, and Down from blue goes to red.
    if (selected < 0) selected = 2;
    if (selected > 2) selected = 0;

    int change = 0;
    if (held(bindings, Button::Left)) change = -1;
    // Directions are read as held, so the channel moves one step per frame: from 0 to 255 in 255
    // frames. When both are held, Right wins because it is assigned last.
    if (held(bindings, Button::Right)) change = 1;
    sf::Uint8& value = channel(*colour, selected);
    // The bounds checks stop the 8-bit value from wrapping past 0 or 255.
    if (change < 0 && value > 0) value -= 1;
    if (change > 0 && value < 255) value += 1;

    if (pressed(bindings, Button::B)) return Chosen;
    if (pressed(bindings, Button::D)) return Back;
    return Open;
}

int Text(std::string* text, int player, Rectangle area) {
    if (text == nullptr) return Open;
    renderText(*text, "Anton-Regular", sf::Color::White, barOf(area), -1);
    const std::vector<Option> keys = keyboardKeys();
    int& selection = memory::of(memory::keyboardData, player);
    // The table starts two bar heights down, below the typed text and a gap.
    const Rectangle keyboard{area.x, area.y + 2 * BarHeight, area.w, area.h - 2 * BarHeight};
    // Only a frame on which the table reports a choice goes on, and selection is then read as an
    // index into keys.
    if (Table(keys, 10, false, &selection, player, keyboard, BarHeight) != Chosen) return Open;
    // A selection outside keys gives id 0, which reaches the default case and adds nothing.
    const int id = selection >= 0 && selection < static_cast<int>(keys.size()) ? keys[selection].id : 0;
    switch (id) {
    case -2:
        return Chosen;
    case -3:
        return Back;
    case -1:
        // Delete on empty text leaves it unchanged and the keyboard stays open.
        if (!text->empty()) text->pop_back();
        return Open;
    default:
        if (id > 0) *text += static_cast<char>(id);
        return Open;
    }
}

} // namespace Menu
