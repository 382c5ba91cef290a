/*
 * Names the logical buttons, saves and loads a seat's bindings as JSON, packs a frame of buttons
 * into a word and back, and builds starting layouts. The file keys are "index" plus String[b], the
 * same for both directions, so a saved file reads back into the same bindings. Renaming an entry
 * of String changes the file format.
 */
#include "model/button.h"

#include <SFML/Window/Keyboard.hpp>

#include "platform/file_io.h"
#include "platform/json_fields.h"

#include <nlohmann/json.hpp>

const char* const Button::String[Button::Total + 1] = {"Up", "Down", "Left", "Right", "A",
                                                       "B",  "C",    "D",    "Taunt", "Total"};

bool Button::Config::loadFromFile(std::filesystem::path path, std::string* problem) {
    nlohmann::json document;
    if (!JsonField::readSettingsObject(path, document, problem)) return false;
    JsonField::readInt(document, "index", index);
    for (int b = 0; b < Total; ++b)
        JsonField::readInt(document, String[b], button[b]);
    return true;
}

bool Button::Config::saveToFile(std::filesystem::path path) const {
    nlohmann::json document = nlohmann::json::object();
    document["index"] = index;
    for (int b = 0; b < Total; ++b)
        document[String[b]] = button[b];
    return writeFileAtomically(path, document.dump());
}

// Bit n holds logical button n: Up and A held give 1 | 16 = 17.
uint32_t Button::Flag::toWord() const {
    return uint32_t(Up) << 0 | uint32_t(Down) << 1 | uint32_t(Left) << 2 | uint32_t(Right) << 3 |
           uint32_t(A) << 4 | uint32_t(B) << 5 | uint32_t(C) << 6 | uint32_t(D) << 7 | uint32_t(Taunt) << 8;
}

// Bits 9 and above of `word` are ignored, so `unused` stays zero and operator== compares only the
// nine buttons.
Button::Flag Button::Flag::fromWord(uint32_t word) {
    Flag flag;
    flag.Up = word >> 0 & 1;
    flag.Down = word >> 1 & 1;
    flag.Left = word >> 2 & 1;
    flag.Right = word >> 3 & 1;
    flag.A = word >> 4 & 1;
    flag.B = word >> 5 & 1;
    flag.C = word >> 6 & 1;
    flag.D = word >> 7 & 1;
    flag.Taunt = word >> 8 & 1;
    return flag;
}

namespace {
using Key = sf::Keyboard;
// Each seat's keys by logical button: up, down, left, right, A, B, C, D, taunt. No key serves
// two seats, so four players can share one keyboard.
constexpr Key::Key SeatKeys[4][Button::Total] = {
    {Key::W, Key::S, Key::A, Key::D, Key::U, Key::J, Key::I, Key::O, Key::Semicolon},
    {Key::Up, Key::Down, Key::Left, Key::Right, Key::Numpad4, Key::Numpad1, Key::Numpad5, Key::Numpad6,
     Key::Enter},
    {Key::T, Key::G, Key::F, Key::H, Key::Z, Key::X, Key::C, Key::V, Key::B},
    {Key::Home, Key::End, Key::Delete, Key::PageDown, Key::Num7, Key::Num8, Key::Num9, Key::Num0,
     Key::Hyphen},
};
} // namespace

Button::Config Button::defaultConfig(int seat) {
    // Seats 2 and 3, and any other seat, start with index -1, although SeatKeys has keys for seats
    // 2 and 3 that layoutFor hands out.
    if (seat != 0 && seat != 1) return Config();
    return layoutFor(seat, ControllerSlot::Keyboard);
}

Button::Config Button::layoutFor(int seat, int slot, unsigned padButtons) {
    Config config;
    // Keyboard equals Joysticks (8), so the joystick branch takes only slots 0 to 7. A keyboard
    // seat outside 0 to 3, or any other slot, returns the empty Config.
    if (slot == ControllerSlot::Keyboard && seat >= 0 && seat < 4) {
        config.index = slot;
        for (int b = 0; b < Total; b++)
            config.button[b] = SeatKeys[seat][b];
    } else if (slot >= 0 && slot < ControllerSlot::Joysticks) {
        config.index = slot;
        const int pad[Total] = {PadCode::StickOrHatUp,    PadCode::StickOrHatDown, PadCode::StickOrHatLeft,
                                PadCode::StickOrHatRight, PadCode::FaceLeft,       PadCode::FaceBottom,
                                PadCode::FaceTop,         PadCode::FaceRight,      PadCode::Start};
        // With padButtons 6, taunt moves from Start (7) to button 5. With 0, 5 already maps to 7 −
        // ... rather, with 0 or more than 7 buttons, taunt stays on Start.
        for (int b = 0; b < Total; b++)
            config.button[b] = pad[b];
        // A small pad has no start button: taunt goes on its last one past the four faces.
        if (padButtons > 4 && padButtons <= PadCode::Start)
            config.button[Taunt] = static_cast<int>(padButtons) - 1;
    }
    return config;
}
