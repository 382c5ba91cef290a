#pragma once
// Collects the rectangles, lines and texts of an overlay drawn over the match and sends them in a
// few draw calls: every untextured shape in one, then the texts of each font and size in one
// each (their glyphs share the font's page). Training draws dozens of boxes, meter cells and
// short texts every frame; drawn one by one they would cost a draw call each. The buffers are
// kept between frames, so a frame allocates nothing once they have grown.

#include "platform/math.h"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <string_view>
#include <vector>

namespace sf {
class Font;
class RenderTarget;
} // namespace sf

class OverlayCanvas {
public:
    // Screen rectangles, in window pixels with y down.
    void fill(Rectangle area, sf::Color colour);
    // An outline drawn inside `area`.
    void frame(Rectangle area, float thickness, sf::Color colour);
    // A straight line of the given thickness.
    void line(Vector2 from, Vector2 to, float thickness, sf::Color colour);
    // UTF-8 text with its top-left corner at `at` (the top of the line, as sf::Text places it).
    // Returns its width.
    float text(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at, sf::Color colour);
    // The width `text` would take.
    static float textWidth(const sf::Font& font, unsigned size, std::string_view utf8);

    // Sends everything collected, shapes first, and empties the canvas.
    void draw(sf::RenderTarget& target);
    // Draw calls the last draw() made.
    int drawCalls() const { return calls; }

private:
    struct TextBatch {
        const sf::Font* font = nullptr;
        unsigned size = 0;
        std::vector<sf::Vertex> vertices;
    };
    std::vector<sf::Vertex> shapes;
    std::vector<TextBatch> texts;
    int calls = 0;

    TextBatch& batchFor(const sf::Font& font, unsigned size);
};
