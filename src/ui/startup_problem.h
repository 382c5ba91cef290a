#pragma once
// The first screen when the data set cannot be played with: the reason in words, in the window
// and not only on standard error, even when the game's own fonts are what is missing.

#include <string>

namespace sf {
class Font;
}

namespace StartupProblem {
// What keeps the data set from being played with: no data folder (the store has said so on
// standard error), or no menu font (said here); empty when nothing does.
std::string check();
// Shows `problem` until the player closes the game (Escape or the window's close box: false) or
// chooses to go on as far as the game can (Enter: true).
bool run(const std::string& problem);
// The game's menu font, else a font of the system; null when there is neither.
const sf::Font* anyFont();
// The screen's words, broken into lines of at most `columns` characters.
std::string wrapped(const std::string& text, size_t columns);
} // namespace StartupProblem
