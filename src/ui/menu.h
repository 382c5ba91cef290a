#pragma once
// The widgets every front-end screen is built from: the option record, the list and table
// navigator, and the two drawing routines (fitted text and a live fighter preview). Widgets are
// immediate-mode calls made once per frame between clearing and displaying the window; the caller
// owns the edited value. The little memory a widget keeps between frames is kept per player
// index (0 to 3), because up to four players' widgets run side by side in one frame.

#include "fight/player.h"
#include "platform/math.h"

#include <SFML/Graphics/Color.hpp>

#include <string>
#include <vector>

namespace Menu {

// Row height of text lists, height of the input widgets' bars, and the largest text size.
inline constexpr int fontHeight = 30;

// Result codes of the interactive widgets.
inline constexpr int Chosen = 0;
inline constexpr int Back = 1;
inline constexpr int Open = 2;

// One entry of a list or table: blank, a text, or a fighter preview. An option owns its payload:
// a copy is deep and a move leaves the source blank.
class Option {
public:
    enum Kind : int { Blank = 0, TextKind = 1, FighterKind = 2 };

    int id = 0;
    int kind = Blank;
    // Text options.
    std::string text;
    std::string font;
    // Fighter options: the fighter and the world rectangle framed around it.
    Player player;
    Rectangle bounds;

    Option() = default;
    Option(int id, std::string text, std::string font);
    // An empty rectangle (zero width or height) frames the fighter's real bounding box.
    Option(int id, Player player, Rectangle bounds);

    Option(const Option&) = default;
    Option& operator=(const Option&) = default;
    Option(Option&& other) noexcept;
    Option& operator=(Option&& other) noexcept;

    bool blank() const { return kind != TextKind && kind != FighterKind; }
};

// A table of `columns` columns driven by `player`'s bindings and the mouse; selects cells, or
// whole rows with `rowSelect`. Returns 0 when chosen (B or a click), 1 on D, otherwise 2.
int Table(std::vector<Option> options, int columns, bool rowSelect, int* selection, int player,
          Rectangle area, float rowHeight);
// A one-column table with row selection.
int List(std::vector<Option> options, int* selection, int player, Rectangle area, float rowHeight);

// Draws `text` at the largest size not above 30 that fits `rect`. Align 0 centres, 1 puts it on
// the right, any other value on the left. A font the store does not know draws nothing.
void renderText(const std::string& text, const std::string& font, sf::Color colour, Rectangle rect,
                int align);
// Draws `fighter` standing on the ground under a sky, the world rectangle `frame` (grown by 16
// units) fitted into the window rectangle `cell`. Leaves the camera on the preview's framing.
void renderPlayer(Player fighter, Rectangle frame, Rectangle cell);

} // namespace Menu

// Moves the selection by `step` with wrap-around, skipping blank options; a step of 0 only brings
// the selection back into the list and off a blank.
void cycleIndex(const std::vector<Menu::Option>& options, int* selection, int step);
