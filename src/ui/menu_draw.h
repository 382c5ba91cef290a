#pragma once
// The drawing routines behind Menu::renderText and Menu::renderPlayer, on any target. The table
// draws its previews through here so that it neither copies its fighters nor re-creates the
// shared off-screen target for each of them.

#include "app/math.h"
#include "fight/player.h"

#include <SFML/Graphics/Color.hpp>

#include <string>

namespace sf {
class RenderTarget;
class RenderTexture;
} // namespace sf

namespace Menu {

// Smallest character size tried for a text that cannot fit its rectangle at all.
inline constexpr unsigned MinimumTextSize = 4;

// The largest size not above 30 at which `text` fits `rect`, down to MinimumTextSize.
unsigned fittedTextSize(const std::string& text, const std::string& font, Rectangle rect);
void drawText(sf::RenderTarget& target, const std::string& text, const std::string& font, sf::Color colour,
              Rectangle rect, int align);

// Renders the preview at the cell's own size in the shared off-screen target and draws it into
// `cell` of `target`. Sets the camera to the preview's framing.
void drawPreview(sf::RenderTarget& target, Player& fighter, Rectangle frame, Rectangle cell);

// The off-screen target shared by every preview, for tests and benchmarks that check it is kept.
const sf::RenderTexture* previewTarget();

} // namespace Menu
