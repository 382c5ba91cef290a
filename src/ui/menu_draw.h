#pragma once
// The drawing routines behind Menu::renderText and Menu::renderPlayer, on any target. The table
// draws its previews through here so that it neither copies its fighters nor re-creates the
// shared off-screen target for each of them.

#include "fight/player.h"
#include "platform/math.h"

#include <SFML/Graphics/Color.hpp>

#include <cstddef>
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

// Draws the preview's picture into `cell` of `target`: the stored picture when one was rendered
// from exactly the same pose, clothing, framing and cell size, else a new one, rendered at the
// cell's own size in the shared off-screen target and stored. Sets the camera to the framing.
void drawPreview(sf::RenderTarget& target, Player& fighter, Rectangle frame, Rectangle cell);

// The off-screen target shared by every preview, for tests and benchmarks that check it is kept.
const sf::RenderTexture* previewTarget();
// Forgets the stored pictures (benchmarks measure a first frame with it), and counts them.
void clearPreviewCache();
size_t storedPreviews();

} // namespace Menu
