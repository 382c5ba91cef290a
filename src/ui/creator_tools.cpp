/*
 * Thin helpers shared by the creator's files. A seat's input goes through that seat's saved button
 * bindings to the input service. Option lists are flattened into id and text vectors that keep one
 * entry per option, and reads outside them give NoId or an empty string. Sounds go to the audio
 * service and error lines to standard error.
 */
#include "ui/creator_tools.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/save.h"
#include "services/paths.h"

#include <iostream>

namespace CreatorTools {
namespace {
constexpr int WidgetPlayers = 4;
constexpr int LastDevice = 9; // the mouse
} // namespace

// Seats below 0 map to player 0, and every seat from 4 up shares player 3.
int widgetPlayer(int seat) {
    if (seat < 0) return 0;
    return seat < WidgetPlayers ? seat : WidgetPlayers - 1;
}

bool seatPressed(int seat, int button) {
    const Button::Config bindings = g::save.getButtonConfig(seat);
    return g::input.pressed(bindings.index, bindings.button[button]);
}

bool seatHasController(int seat) {
    const int index = g::save.getButtonConfig(seat).index;
    // Binding indices 0 to 9 count as devices, the last being the mouse; any other index, a
    // negative one included, means no controller.
    return index >= 0 && index <= LastDevice;
}

std::vector<int> idsOf(const std::vector<Menu::Option>& options) {
    std::vector<int> ids;
    ids.reserve(options.size());
    for (const Menu::Option& option : options)
        ids.push_back(option.kind == 0 ? NoId : option.id);
    return ids;
}

std::vector<std::string> textsOf(const std::vector<Menu::Option>& options) {
    std::vector<std::string> texts;
    texts.reserve(options.size());
    for (const Menu::Option& option : options)
        texts.push_back(option.kind == 1 ? option.text : std::string());
    return texts;
}

int idAt(const std::vector<int>& ids, int index) {
    if (index < 0 || index >= static_cast<int>(ids.size())) return NoId;
    return ids[index];
}

std::string textAt(const std::vector<std::string>& texts, int index) {
    if (index < 0 || index >= static_cast<int>(texts.size())) return {};
    return texts[index];
}

void tellStderr(const std::string& line) {
    if (!(std::cerr << line << "\n")) std::cerr.clear();
}

void playSound(const char* name) {
    g::audio.playSound(g::save.getSound(name), false);
}

int loopFrame(int64_t t, int frameCount) {
    if (frameCount <= 0) return 0;
    // Example: t = 100 with 5 frames gives 100 / 17 = 5, then 5 % 5 = frame 0.
    return static_cast<int>((t / 17) % frameCount);
}
} // namespace CreatorTools
