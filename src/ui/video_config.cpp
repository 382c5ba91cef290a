#include "ui/video_config.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "services/paths.h"
#include "ui/menu.h"
#include "ui/options.h"

#include <string>
#include <utility>

namespace {
enum Row { Resolution = 0, Mode = 1, VSync = 2, Apply = 3, Back = 5 };
const char* const Font = "Anton-Regular";
const sf::Color NoticeColour(255, 110, 110);

std::vector<Menu::Option> rows() {
    const std::string resolution = std::to_string(g::save.width) + "x" + std::to_string(g::save.height);
    const int mode = g::save.displayMode;
    // A hand-edited file may hold any number; the window treats those as full screen.
    const char* modeName = mode >= 0 && mode < DisplayMode::Total
                               ? DisplayMode::String[mode]
                               : DisplayMode::String[DisplayMode::Fullscreen];
    return {
        Menu::Option(Resolution, "Resolution", Font),
        Menu::Option(Resolution, resolution, Font),
        Menu::Option(Mode, "Display Mode", Font),
        Menu::Option(Mode, modeName, Font),
        Menu::Option(VSync, "V-Sync", Font),
        Menu::Option(VSync, g::save.vsync ? " On" : "Off", Font),
        Menu::Option(Apply, "Apply", Font),
        Menu::Option(),
        Menu::Option(),
        Menu::Option(),
        Menu::Option(Back, "Back", Font),
        Menu::Option(),
    };
}
} // namespace

void VideoConfig::stepResolution(const std::vector<sf::VideoMode>& modes, bool left, bool right,
                                 int32_t& width, int32_t& height) {
    if (modes.empty()) return;
    const int count = static_cast<int>(modes.size());
    int index = 0;
    for (int i = 0; i < count; i++) {
        if (static_cast<int32_t>(modes[i].width) == width &&
            static_cast<int32_t>(modes[i].height) == height) {
            index = i;
            break;
        }
    }
    if (right) index--;
    if (left) index++;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    width = static_cast<int32_t>(modes[index].width);
    height = static_cast<int32_t>(modes[index].height);
}

int32_t VideoConfig::stepDisplayMode(int32_t mode, bool left, bool right) {
    if (right) mode++;
    if (left) mode--;
    if (mode < 0) return 2;
    if (mode > 2) return 0;
    return mode;
}

VideoConfig::VideoConfig(std::vector<sf::VideoMode> displayModes)
    : bindings(g::save.getButtonConfig(0)), modes(std::move(displayModes)) {}

VideoConfig::Step VideoConfig::frame() {
    if (Options::escapePressed()) return Step::Leave;
    const sf::Vector2u size = g::video.getSize();
    const float width = static_cast<float>(size.x);
    const std::vector<Menu::Option> options = rows();
    const int result = Menu::Table(options, 2, true, &selection, 0,
                                   Rectangle{0, 0, width, static_cast<float>(size.y)}, Menu::fontHeight);
    if (!notice.empty())
        Menu::renderText(notice, Font, NoticeColour,
                         Rectangle{0, 7 * Menu::fontHeight, width, Menu::fontHeight}, 0);
    if (result == 1) return Step::Leave;
    const int id = options[static_cast<size_t>(selection)].id;
    if (result == 0) {
        if (id == Back) return Step::Leave;
        if (id == Apply) {
            // The window takes the settings either way; the notice says when they will not last.
            const bool saved = g::save.saveVideoConfig();
            g::video.reload();
            notice = saved ? ""
                           : "Could not write " + Paths::saveFile("video.json").string() +
                                 ": these settings last until the game closes";
        }
        return Step::Stay;
    }
    if (result != 2) return Step::Stay;
    const bool left = g::input.pressed(bindings.index, bindings.button[Button::Left]);
    const bool right = g::input.pressed(bindings.index, bindings.button[Button::Right]);
    if (id == Resolution) stepResolution(modes, left, right, g::save.width, g::save.height);
    if (id == Mode) g::save.displayMode = stepDisplayMode(g::save.displayMode, left, right);
    if (id == VSync && (left || right)) g::save.vsync = !g::save.vsync;
    return Step::Stay;
}

void VideoConfig::run() {
    VideoConfig screen(sf::VideoMode::getFullscreenModes());
    FrameLoop::run([&screen] { return screen.frame() == Step::Stay; });
}
