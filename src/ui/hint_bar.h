#pragma once
// The bar at the bottom of a screen that says which keys do what there, for the seat the
// screen belongs to. Screens keep their own content above HintBar::Height.

#include "model/button.h"

#include <string>

namespace sf {
class RenderTarget;
}

namespace HintBar {
// Pixels the bar takes at the bottom of the target.
inline constexpr float Height = 34;

// The name of the key or pad button bound to `button` for `seat`, or "—" when the seat has
// nothing there (no controller).
std::string keyOf(int seat, int button);
// A menu's keys for the first `seats` seats: "W / S move   J choose   O back" for one seat, each
// seat's own after "P1:", "P2:" ... for several. `choose` and `back` name what B and D do there.
std::string menuKeys(int seats, const std::string& choose, const std::string& back);
} // namespace HintBar

// A dark band across the bottom of the target with `text` centred in it, shrunk to fit.
void drawHintBar(sf::RenderTarget& target, const std::string& text);
