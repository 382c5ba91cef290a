#pragma once
// What an online player sees of the connection: a short line in the bottom-left corner (ping,
// input delay, rollbacks), a red warning above it while the session holds the match waiting for
// the others, and on F1 a panel with every figure a player needs to report a bad match. The
// corner keeps clear of the health bars at the top and of the hint bar at the bottom; the whole
// overlay goes out in one batch of an OverlayCanvas.

#include "fight/overlay_canvas.h"
#include "net/connection_meter.h"

#include <string>
#include <utility>
#include <vector>

namespace sf {
class Font;
class RenderTarget;
} // namespace sf

namespace ConnectionOverlay {
inline constexpr unsigned TextSize = 20;

// "Ping 48 ms   Delay 2 frames   Rollbacks 17".
std::string cornerLine(const ConnectionFigures& figures);
// "Waiting for the other players" while stalling, otherwise empty.
std::string stallLine(const ConnectionFigures& figures);
// The panel's rows, label and value.
std::vector<std::pair<std::string, std::string>> panelRows(const ConnectionFigures& figures);

// Where each part goes on a target of `size` pixels.
Rectangle cornerArea(sf::Vector2u size);
Rectangle stallArea(sf::Vector2u size);
Rectangle panelArea(sf::Vector2u size);

// Draws the corner (and the panel with `details`) in window pixels, through `canvas`.
void draw(sf::RenderTarget& target, OverlayCanvas& canvas, const sf::Font& font,
          const ConnectionFigures& figures, bool details);
} // namespace ConnectionOverlay
