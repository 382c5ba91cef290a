#include "ui/button_config.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "services/paths.h"
#include "ui/input_widgets.h"
#include "ui/menu.h"
#include "ui/options.h"

#include <SFML/Graphics/RectangleShape.hpp>

#include <string>
#include <vector>

namespace {
enum Command { ControllerRow = -2, BackRow = -4 };
const char* const Font = "Anton-Regular";

void drawNotice(const std::string& notice, Rectangle area) {
    const float row = static_cast<float>(Menu::fontHeight);
    const Rectangle strip{area.x, area.y + area.h - row, area.w, row};
    sf::RectangleShape band({strip.w, strip.h});
    band.setPosition(strip.x, strip.y);
    band.setFillColor(sf::Color(90, 0, 0, 230));
    g::video.draw(band);
    Menu::renderText(notice, Font, sf::Color::White, strip, 0);
}
} // namespace

std::vector<Menu::Option> ButtonConfig::panel(const Button::Config& config) {
    std::vector<Menu::Option> options = {
        Menu::Option(ControllerRow, "Controller", Font),
        Menu::Option(ControllerRow, g::input.controllerName(config.index), Font),
        Menu::Option(),
        Menu::Option(),
    };
    for (int k = 0; k < Button::Total; k++) {
        options.emplace_back(k, Button::String[k], Font);
        options.emplace_back(k, g::input.buttonName(config.index, config.button[k]), Font);
    }
    options.emplace_back();
    options.emplace_back();
    options.emplace_back(BackRow, "Back", Font);
    options.emplace_back();
    return options;
}

Rectangle ButtonConfig::quarter(int seat, sf::Vector2u window) {
    const float w = static_cast<float>(window.x) / 2;
    const float h = static_cast<float>(window.y) / 2;
    return Rectangle{static_cast<float>(seat % 2) * w, static_cast<float>(seat / 2) * h, w, h};
}

void ButtonConfig::store(int seat, const Button::Config& config) {
    if (g::save.saveButtonConfig(seat, config))
        seats[seat].notice.clear();
    else
        seats[seat].notice =
            "Not saved: " + Paths::saveFile("input" + std::to_string(seat) + ".json").string() +
            " could not be written";
}

ButtonConfig::Step ButtonConfig::seatFrame(int j, Rectangle area) {
    Seat& seat = seats[j];
    Button::Config config = g::save.getButtonConfig(j);
    switch (seat.mode) {
    case Mode::Browse: {
        const std::vector<Menu::Option> options = panel(config);
        const int result =
            Menu::Table(options, 2, true, &seat.stack.back(), j, area, static_cast<float>(Menu::fontHeight));
        if (result == 1) return Step::Leave;
        if (result != 0) break;
        const int id = options[static_cast<size_t>(seat.stack.back())].id;
        if (id == BackRow) return Step::Leave;
        if (id == ControllerRow) {
            seat.mode = Mode::WaitForController;
            seat.stack.push_back(0);
        } else if (id >= 0) {
            seat.mode = Mode::WaitForButton;
            seat.stack.push_back(id);
            seat.stack.push_back(0);
        }
        break;
    }
    case Mode::WaitForController:
        if (Menu::WaitForController(&seat.stack.back(), j, area) == 0) {
            config.index = seat.stack.back();
            seat.stack.pop_back();
            store(j, config);
            seat.mode = Mode::Browse;
        }
        break;
    case Mode::WaitForButton:
        if (Menu::WaitForInput(&seat.stack.back(), j, area) == 0) {
            const int code = seat.stack.back();
            seat.stack.pop_back();
            const int button = seat.stack.back();
            seat.stack.pop_back();
            config.button[button] = code;
            store(j, config);
            seat.mode = Mode::Browse;
        }
        break;
    }
    if (!seat.notice.empty()) drawNotice(seat.notice, area);
    return Step::Stay;
}

ButtonConfig::Step ButtonConfig::frame() {
    // Escape is taken before any wait can take it as the awaited press.
    if (Options::escapePressed()) return Step::Leave;
    const sf::Vector2u size = g::video.getSize();
    for (int j = 0; j < 4; j++)
        if (seatFrame(j, quarter(j, size)) == Step::Leave) return Step::Leave;
    return Step::Stay;
}

void ButtonConfig::run() {
    ButtonConfig screen;
    FrameLoop::run([&screen] { return screen.frame() == Step::Stay; });
}
