#pragma once
// The home screen: every other screen is reached from here and returns here. Runs until the
// window closes.

#include "fight/player.h"
#include "ui/menu.h"

#include <SFML/System/Vector2.hpp>

#include <vector>

namespace MainMenu {
// Entry ids; the first row shown is the online entry.
enum Entry {
    Local2P = 0,
    Local4P = 1,
    NetPlay = 2,
    Settings = 3,
    Exit = 4,
    VersusCpu = 5,
    Training = 6,
    Replays = 7,
    HowTo = 8
};

// The title takes the top of the window; the entries follow in rows of Menu::fontHeight.
inline constexpr float TitleHeight = 120;

// The entries in display order.
extern const std::vector<Menu::Option> menuOptions;
// The highlighted row, kept while other screens run so the menu comes back on the entry that
// started them.
extern int hover;

// The menu loop: runs until the window is closed.
void run();
// One frame between clear and display: the title, the list (driven by seat 0 and the mouse) and
// the hint bar. The id of the entry chosen this frame, or -1.
int frame();
// Where the list of entries lies in a window of this size.
Rectangle listArea(sf::Vector2u window);
// What choosing an entry starts; returns when that screen is done.
void act(int id);
// "NetPlay": one player picks a fighter. Online play goes on from here with that configuration.
void netPlay();
} // namespace MainMenu
