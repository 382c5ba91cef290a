#include "ui/options.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "ui/button_config.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/menu.h"
#include "ui/video_config.h"

#include <SFML/Window/Keyboard.hpp>

#include <vector>

namespace {
enum Entry { Video = 0, Controllers = 1, Back = 3 };
constexpr int Keyboard = ControllerSlot::Keyboard;
} // namespace

bool Options::escapePressed() {
    return g::input.pressed(Keyboard, sf::Keyboard::Escape);
}

void Options::run() {
    int selection = 0;
    FrameLoop::run([&selection] {
        const std::vector<Menu::Option> options = {
            Menu::Option(Video, "Video Settings", "Anton-Regular"),
            Menu::Option(Controllers, "Controller Settings", "Anton-Regular"),
            Menu::Option(),
            Menu::Option(Back, "Back", "Anton-Regular"),
        };
        const sf::Vector2u size = g::video.getSize();
        const float height = static_cast<float>(size.y) - HintBar::Height;
        const int result = Menu::Table(options, 1, true, &selection, 0,
                                       Rectangle{0, 0, static_cast<float>(size.x), height}, Menu::fontHeight);
        drawHintBar(g::video, HintBar::menuKeys(1, "choose", "back") + "   Escape: back to the main menu");
        if (result == 1 || escapePressed()) return false;
        if (result == 0) {
            const int id = options[static_cast<size_t>(selection)].id;
            if (id == Back) return false;
            if (id == Video) VideoConfig::run();
            if (id == Controllers) ButtonConfig::run();
        }
        return true;
    });
}
