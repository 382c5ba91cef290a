/*
 * Lets the player change resolution, display mode and v-sync on a copy of the saved values, laid
 * out as a two-column table rebuilt each frame. Nothing reaches the window until Apply copies
 * these values into the save, writes the file, reloads the window and reads back the size it took.
 * Leaving drops any edits not yet applied. A line under the table shows the settings in effect and
 * says when the rows differ from them.
 */
#include "ui/video_config.h"

#include "input/input_interpreter.h"
#include "services/paths.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/menu.h"
#include "ui/options.h"

#include <string>
#include <utility>

namespace {
// The table's options carry these ids, and frame() acts on the id of the selected cell, not on its
// position.
enum Row { Resolution = 0, Mode = 1, VSync = 2, Apply = 3, Back = 5 };
const char* const Font = "Anton-Regular";
const sf::Color NoticeColour(255, 110, 110);
const sf::Color InEffectColour(170, 200, 255);

// A hand-edited file may hold any number; the window treats those as full screen.
const char* modeName(int mode) {
    return mode >= 0 && mode < DisplayMode::Total ? DisplayMode::String[mode]
                                                  : DisplayMode::String[DisplayMode::Fullscreen];
}

std::string resolutionOf(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Each setting fills a label cell and a value cell with the same id, so either cell selects that
// setting. The empty options are blank cells that pad out the two columns.
std::vector<Menu::Option> rows(const VideoConfig& edit) {
    const std::string resolution = resolutionOf(edit.width, edit.height);
    const bool vsync = edit.vsync;
    return {
        Menu::Option(Resolution, "Resolution", Font),
        Menu::Option(Resolution, resolution, Font),
        Menu::Option(Mode, "Display Mode", Font),
        Menu::Option(Mode, modeName(edit.displayMode), Font),
        Menu::Option(VSync, "V-Sync", Font),
        Menu::Option(VSync, vsync ? " On" : "Off", Font),
        Menu::Option(Apply, "Apply", Font),
        Menu::Option(),
        Menu::Option(),
        Menu::Option(),
        Menu::Option(Back, "Back", Font),
        Menu::Option(),
    };
}
} // namespace

// Finds the current size among the modes, starting from the first mode when the size is not there,
// then steps with wrap-around. SFML lists full-screen modes from best to worst, so Right moves
// toward the best mode and Left away from it; pressing both at once cancels out.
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

// Cycles from 0 to 2 with wrap-around. A hand-edited value out of range, such as 7, lands on 0 on
// the first call whichever way it steps, and even with no key pressed.
int32_t VideoConfig::stepDisplayMode(int32_t mode, bool left, bool right) {
    if (right) mode++;
    if (left) mode--;
    if (mode < 0) return 2;
    if (mode > 2) return 0;
    return mode;
}

// Seat 0's bindings are read once, when the screen opens.
VideoConfig::VideoConfig(std::vector<sf::VideoMode> displayModes)
    : width(g::save.width), height(g::save.height), displayMode(g::save.displayMode), vsync(g::save.vsync),
      bindings(g::save.getButtonConfig(0)), modes(std::move(displayModes)) {}

VideoConfig::Step VideoConfig::frame() {
    if (Options::escapePressed()) return Step::Leave;
    const sf::Vector2u size = g::video.getSize();
    const float windowWidth = static_cast<float>(size.x);
    const std::vector<Menu::Option> options = rows(*this);
    const float tableHeight = static_cast<float>(size.y) - HintBar::Height;
    // frame() treats the table's result 1 as leaving, 0 as choosing the selected cell and 2 as a
    // sideways change; any other value just stays.
    const int result = Menu::Table(options, 2, true, &selection, 0, Rectangle{0, 0, windowWidth, tableHeight},
                                   Menu::fontHeight);
    drawInEffect(windowWidth);
    if (!notice.empty())
        Menu::renderText(notice, Font, NoticeColour,
                         Rectangle{0, 7 * Menu::fontHeight, windowWidth, Menu::fontHeight}, 0);
    using HintBar::keyOf;
    drawHintBar(g::video, keyOf(0, Button::Up) + " / " + keyOf(0, Button::Down) + " move   " +
                              keyOf(0, Button::Left) + " / " + keyOf(0, Button::Right) + " change   " +
                              keyOf(0, Button::B) + " choose   " + keyOf(0, Button::D) +
                              " or Escape: back (changes not applied are dropped)");
    if (result == 1) return Step::Leave;
    // selection indexes options, blank cells included, so the id, not the index, names the
    // setting.
    const int id = options[static_cast<size_t>(selection)].id;
    if (result == 0) {
        if (id == Back) return Step::Leave;
        if (id == Apply) {
            g::save.width = width;
            g::save.height = height;
            g::save.displayMode = displayMode;
            g::save.vsync = vsync;
            // The window takes the settings either way; the notice says when they will not last.
            const bool saved = g::save.saveVideoConfig();
            // Reloading after the save fields are set is what makes the window take them; the size
            // is read back only after the reload.
            g::video.reload();
            // The window may have had to take another size: the rows show what it took.
            width = g::save.width;
            height = g::save.height;
            // A successful save clears any earlier failure notice.
            notice = saved ? ""
                           : "Could not write " + Paths::saveFile("video.json").string() +
                                 ": these settings last until the game closes";
        }
        return Step::Stay;
    }
    if (result != 2) return Step::Stay;
    // The direction comes from seat 0's bindings, read here, and not from the table's result.
    const bool left = g::input.pressed(bindings.index, bindings.button[Button::Left]);
    const bool right = g::input.pressed(bindings.index, bindings.button[Button::Right]);
    if (id == Resolution) stepResolution(modes, left, right, width, height);
    if (id == Mode) displayMode = stepDisplayMode(displayMode, left, right);
    if (id == VSync && (left || right)) vsync = !vsync;
    return Step::Stay;
}

void VideoConfig::drawInEffect(float windowWidth) const {
    // Compares the edit with the save, so the Apply hint disappears after Apply and is absent when
    // the screen first opens.
    const bool pending = width != g::save.width || height != g::save.height ||
                         displayMode != g::save.displayMode || vsync != g::save.vsync;
    const std::string now = "In effect: " + resolutionOf(g::save.width, g::save.height) + ", " +
                            modeName(g::save.displayMode) + ", v-sync " + (g::save.vsync ? "on" : "off");
    Menu::renderText(pending ? now + "   (choose \"Apply\" to use the settings above)" : now, Font,
                     InEffectColour,
                     Rectangle{0, 8 * Menu::fontHeight + 8, windowWidth, Menu::fontHeight - 6}, 0);
}

void VideoConfig::run() {
    // The mode list is read once, when the screen opens.
    VideoConfig screen(sf::VideoMode::getFullscreenModes());
    FrameLoop::run([&screen] { return screen.frame() == Step::Stay; });
}
