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

uint32_t Button::Flag::toWord() const {
    return uint32_t(Up) << 0 | uint32_t(Down) << 1 | uint32_t(Left) << 2 | uint32_t(Right) << 3 |
           uint32_t(A) << 4 | uint32_t(B) << 5 | uint32_t(C) << 6 | uint32_t(D) << 7 | uint32_t(Taunt) << 8;
}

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

Button::Config Button::defaultConfig(int seat) {
    using Key = sf::Keyboard;
    // By logical button: up, down, left, right, A, B, C, D, taunt.
    static constexpr Key::Key First[Total] = {Key::W, Key::S, Key::A, Key::D,        Key::U,
                                              Key::J, Key::I, Key::O, Key::Semicolon};
    static constexpr Key::Key Second[Total] = {Key::Up,      Key::Down,    Key::Left,
                                               Key::Right,   Key::Numpad4, Key::Numpad1,
                                               Key::Numpad5, Key::Numpad6, Key::Enter};
    Config config;
    if (seat != 0 && seat != 1) return config;
    config.index = ControllerSlot::Keyboard;
    const Key::Key* keys = seat == 0 ? First : Second;
    for (int b = 0; b < Total; b++)
        config.button[b] = keys[b];
    return config;
}
