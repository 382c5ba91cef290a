/*
 * Builds and draws the online connection read-out. cornerLine, stallLine and panelRows turn a
 * ConnectionFigures into text, and cornerArea, stallArea and panelArea place that text on the
 * target. draw combines them: for each part it fills the area, then writes the text on top, all
 * through one OverlayCanvas. Nothing reaches the target until the final canvas.draw call, which
 * sends the whole batch at once.
 */
#include "ui/connection_overlay.h"

#include "ui/hint_bar.h"

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstdio>

namespace ConnectionOverlay {
namespace {
constexpr float Margin = 12;
constexpr float Pad = 8;
constexpr float LineHeight = 28;
constexpr float PanelWidth = 380;
constexpr float PanelTop = 132; // below the bars, the tokens and the team lines

const sf::Color Back(0, 0, 0, 215); // readable over a bright stage
const sf::Color Text(230, 230, 230);
const sf::Color Warning(255, 70, 70);

// Formats a rate with one decimal place, so 2.46 becomes "2.5".
std::string perSecond(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

std::string bytes(int perSecond) {
    return std::to_string(perSecond) + " B/s";
}
} // namespace

std::string cornerLine(const ConnectionFigures& f) {
    return "Ping " + std::to_string(f.ping) + " ms   Delay " + std::to_string(f.frameDelay) +
           " frames   Rollbacks " + std::to_string(f.rollbacks);
}

std::string stallLine(const ConnectionFigures& f) {
    return f.stalling ? "Waiting for the other players" : "";
}

std::vector<std::pair<std::string, std::string>> panelRows(const ConnectionFigures& f) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Ping", std::to_string(f.ping) + " ms"},
        {"Frame delay", std::to_string(f.frameDelay) + " frames"},
        {"Frames ahead", std::to_string(f.framesAhead)},
        {"Rollbacks per second", perSecond(f.rollbacksPerSecond)},
        {"Longest rollback", std::to_string(f.longestRollback) + " frames"},
        {"Frames stalled", std::to_string(f.framesStalled)},
        {"Sent", bytes(f.bytesSentPerSecond)},
        {"Received", bytes(f.bytesReceivedPerSecond)},
        {"Datagrams dropped", std::to_string(f.datagramsDropped)}};
    // Adds one row per slot whose route is not None, numbered from one, so slot 0 reads "Player
    // 1". Skipped slots leave gaps in the numbering.
    for (size_t slot = 0; slot < f.routes.size(); slot++)
        if (f.routes[slot] != Route::None)
            rows.push_back({"Player " + std::to_string(slot + 1),
                            f.routes[slot] == Route::Direct ? "direct" : "relayed"});
    return rows;
}

Rectangle cornerArea(sf::Vector2u size) {
    // Places the corner line above the hint bar with a margin. On a 720-pixel-high target its
    // bottom is at 720 − HintBar::Height − 12, and its top is 28 pixels higher.
    const float bottom = static_cast<float>(size.y) - HintBar::Height - Margin;
    return {Margin, bottom - LineHeight, 440, LineHeight};
}

Rectangle stallArea(sf::Vector2u size) {
    const Rectangle corner = cornerArea(size);
    // The warning strip sits 4 pixels above the corner line and is as wide as it.
    return {Margin, corner.y - LineHeight - 4, corner.w, LineHeight};
}

// The height is 13 lines of 28 plus 8 of padding above and below, 380 pixels in all. The target
// size does not move the panel.
Rectangle panelArea(sf::Vector2u) {
    // Room for the title, the figures and a route line per other player of a room of four.
    return {Margin + 20, PanelTop, PanelWidth, LineHeight * 13 + Pad * 2};
}

void draw(sf::RenderTarget& target, OverlayCanvas& canvas, const sf::Font& font,
          const ConnectionFigures& figures, bool details) {
    const sf::Vector2u size = target.getSize();
    // Offsets the text inside a 28-pixel line: (28 − 20) / 2 − 3 puts the text 1 pixel below the
    // line's top.
    const float textTop = (LineHeight - static_cast<float>(TextSize)) / 2 - 3;
    const Rectangle corner = cornerArea(size);
    canvas.fill(corner, Back);
    canvas.text(font, TextSize, cornerLine(figures), {corner.x + Pad, corner.y + textTop}, Text);
    // The red strip is drawn only while stallLine returns text, that is while the figures report
    // stalling.
    if (const std::string stall = stallLine(figures); !stall.empty()) {
        const Rectangle area = stallArea(size);
        canvas.fill(area, Warning);
        canvas.text(font, TextSize, stall, {area.x + Pad, area.y + textTop}, sf::Color::White);
    }
    if (details) {
        const Rectangle panel = panelArea(size);
        canvas.fill(panel, Back);
        canvas.frame(panel, 1, sf::Color(120, 120, 120));
        // y starts on the title's line, and each row moves it down one LineHeight before drawing,
        // so the first figure sits one line under the title.
        float y = panel.y + Pad;
        canvas.text(font, TextSize, "Connection (F1 hides)", {panel.x + Pad, y + textTop},
                    sf::Color(255, 210, 80));
        for (const auto& [label, value] : panelRows(figures)) {
            y += LineHeight;
            canvas.text(font, TextSize, label, {panel.x + Pad, y + textTop}, Text);
            // Right-aligns each value: its x is the panel's right edge, minus the padding, minus
            // the value's measured width.
            const float width = OverlayCanvas::textWidth(font, TextSize, value);
            canvas.text(font, TextSize, value, {panel.x + panel.w - Pad - width, y + textTop},
                        sf::Color::White);
        }
    }
    canvas.draw(target);
}
} // namespace ConnectionOverlay
