/*
 * Finds and shows a problem that keeps the data set from being used. check reports the store's own
 * data problem first, then looks for the menu font; run shows the text in the window with whatever
 * font anyFont finds, which falls back to a system font loaded at most once. With no font at all
 * the screen shows only a red band, yet Escape and Enter still work.
 */
#include "ui/startup_problem.h"

#include "input/input_interpreter.h"
#include "services/paths.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace {
// Fonts every Debian desktop has (fonts-dejavu-core is also what builds the data set).
const char* const SystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
constexpr unsigned TextSize = 24;
} // namespace

std::string StartupProblem::check() {
    if (!g::save.dataProblem.empty()) return g::save.dataProblem;
    // An empty string means there is nothing to report.
    if (g::save.getFont("Anton-Regular") != nullptr) return "";
    const std::string problem =
        (Paths::dataFolder() / "fonts").string() +
        " holds no Anton-Regular font: the menus have no letters to write with. Rebuild "
        "the data set (./run.sh does).";
    // Also written to standard error, as the store does for its own problem.
    std::cerr << problem << "\n";
    return problem;
}

const sf::Font* StartupProblem::anyFont() {
    if (const sf::Font* own = g::save.getFont("Anton-Regular")) return own;
    // Static, so the font outlives every call and the returned pointer stays valid; the loading
    // lambda below runs once, on the first call that gets this far.
    static sf::Font system;
    static const bool loaded = [] {
        for (const char* path : SystemFonts)
            if (system.loadFromFile(path)) return true;
        return false;
    }();
    return loaded ? &system : nullptr;
}

std::string StartupProblem::wrapped(const std::string& text, size_t columns) {
    std::istringstream words(text);
    std::string word, line, out;
    while (words >> word) {
        // A word longer than `columns` still gets a line of its own rather than being cut. With 10
        // columns, "aaa bbb cccc" gives "aaa bbb" and then "cccc", since 7 + 1 + 4 is more than
        // 10.
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

bool StartupProblem::run(const std::string& problem) {
    const sf::Font* font = anyFont();
    bool goOn = false;
    FrameLoop::run([&] {
        const int keyboard = ControllerSlot::Keyboard;
        // Escape leaves goOn false, so run tells the caller the game should close.
        if (g::input.pressed(keyboard, sf::Keyboard::Escape)) return false;
        if (g::input.pressed(keyboard, sf::Keyboard::Enter)) {
            goOn = true;
            return false;
        }
        const sf::Vector2u size = g::video.getSize();
        sf::RectangleShape band({static_cast<float>(size.x), 6});
        band.setFillColor(sf::Color(220, 60, 60));
        g::video.draw(band);
        if (font == nullptr) return true;
        // About as many characters as fit the window at this size.
        const size_t columns = std::max<size_t>(20, size.x / (TextSize * 55 / 100));
        const std::string words = "Skirmora cannot start properly\n\n" + wrapped(problem, columns) +
                                  "\n\nEscape closes the game.   Enter goes on without it.";
        sf::Text text(sf::String::fromUtf8(words.begin(), words.end()), *font, TextSize);
        text.setFillColor(sf::Color::White);
        text.setPosition(40, 40);
        g::video.draw(text);
        return true;
    });
    // A window closed during the screen counts as not going on, even after Enter.
    return goOn && g::video.isOpen();
}
