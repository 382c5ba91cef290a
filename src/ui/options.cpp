/*
 * Runs the options menu as a frame-loop body: each frame it rebuilds the entries and a spacer row,
 * draws them over the hint bar, and acts on the choice. The video and controller entries hand
 * control to their own screens and come back here. The delay entry changes a local copy of the
 * online settings, loaded once on entry, and writes it to its file after every change. Escape or
 * the menu's back result ends the loop.
 */
#include "ui/options.h"

#include "input/input_interpreter.h"
#include "platform/file_io.h"
#include "services/online_settings.h"
#include "services/render_instance.h"
#include "ui/button_config.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/menu.h"
#include "ui/video_config.h"

#include <SFML/Window/Keyboard.hpp>

#include <string>
#include <vector>

namespace {
// Ids the options carry; the screen acts on the selected option's id, not on its row, so the rows
// can be ordered apart from these values.
enum Entry { Video = 0, Controllers = 1, Back = 3, Delay = 4 };

// The row's text for the online input delay setting.
std::string delayText(const OnlineSettings& online) {
    if (online.inputDelay == OnlineSettings::AutoDelay) return "Online Input Delay: Auto";
    return "Online Input Delay: " + std::to_string(online.inputDelay) +
           (online.inputDelay == 1 ? " frame" : " frames");
}

// Auto, then 0 to the most frames, then Auto again.
void nextDelay(OnlineSettings& online) {
    // Any value at or above MaxDelay, including one read from a file, wraps to AutoDelay; every
    // other value goes up by one.
    online.inputDelay =
        online.inputDelay >= OnlineSettings::MaxDelay ? OnlineSettings::AutoDelay : online.inputDelay + 1;
}
constexpr int Keyboard = ControllerSlot::Keyboard;
} // namespace

bool Options::escapePressed() {
    return g::input.pressed(Keyboard, sf::Keyboard::Escape);
}

void Options::run() {
    int selection = 0;
    // Loaded once per visit and captured by reference, so each press builds on the last and the
    // row text follows at once.
    OnlineSettings online = OnlineSettings::load();
    FrameLoop::run([&selection, &online] {
        // Rebuilt every frame so the delay row always shows the current value.
        const std::vector<Menu::Option> options = {
            Menu::Option(Video, "Video Settings", "Anton-Regular"),
            Menu::Option(Controllers, "Controller Settings", "Anton-Regular"),
            Menu::Option(Delay, delayText(online), "Anton-Regular"),
            Menu::Option(),
            Menu::Option(Back, "Back", "Anton-Regular"),
        };
        const sf::Vector2u size = g::video.getSize();
        const float height = static_cast<float>(size.y) - HintBar::Height;
        // As used here, 0 means the selected row was chosen and 1 means back; any other value
        // leaves the screen open.
        const int result = Menu::Table(options, 1, true, &selection, 0,
                                       Rectangle{0, 0, static_cast<float>(size.x), height}, Menu::fontHeight);
        drawHintBar(g::video, HintBar::menuKeys(1, "choose", "back") + "   Escape: back to the main menu");
        if (result == 1 || escapePressed()) return false;
        if (result == 0) {
            // selection indexes this vector; the option's id, not its position, picks the action.
            const int id = options[static_cast<size_t>(selection)].id;
            if (id == Back) return false;
            if (id == Video) VideoConfig::run();
            if (id == Controllers) ButtonConfig::run();
            if (id == Delay) {
                nextDelay(online);
                // Kept at once, like the other settings screens' choices; the next match reads it.
                if (!online.saveToFile(OnlineSettings::file()))
                    reportFileProblem(OnlineSettings::file(), "could not be written");
            }
        }
        // True keeps the frame loop going, including after a sub-screen returns.
        return true;
    });
}
