#pragma once
// Collects the rectangles, lines and texts of an overlay drawn over the match and sends them in a
// few draw calls. On the software renderer every triangle costs about a microsecond to set up,
// so a text is not drawn glyph by glyph: each distinct text is drawn once into an atlas picture
// and then shown as one quad, and every text of a frame goes in one draw call. Frame counts and
// key names repeat, so the atlas rarely draws anything new. The buffers are kept between frames,
// so a frame allocates nothing once they have grown.

#include "platform/math.h"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace sf {
class Font;
class RenderTarget;
} // namespace sf

class OverlayCanvas {
public:
    OverlayCanvas();
    ~OverlayCanvas();

    // Screen rectangles, in window pixels with y down.
    void fill(Rectangle area, sf::Color colour);
    // An outline drawn inside `area`.
    void frame(Rectangle area, float thickness, sf::Color colour);
    // A straight line of the given thickness.
    void line(Vector2 from, Vector2 to, float thickness, sf::Color colour);
    // UTF-8 text with its top-left corner at `at` (the top of the line, as sf::Text places it).
    // Returns its width.
    float text(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at, sf::Color colour);
    // The same with a dark copy one pixel down and right under it, readable over the stage
    // without a panel behind it (a panel blends far more pixels).
    float shadowedText(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at, sf::Color colour);
    // The width `text` would take.
    static float textWidth(const sf::Font& font, unsigned size, std::string_view utf8);

    // Sends everything collected and empties the canvas: translucent shapes, then opaque ones
    // (so an outline stays over its fill and meter cells over their panel), then the texts.
    void draw(sf::RenderTarget& target);
    // Draw calls the last draw() made.
    int drawCalls() const { return calls; }

private:
    // Where a text sits in the atlas: drawn in white at its place, tinted by the quad's colour.
    struct Key {
        const sf::Font* font;
        unsigned size;
        bool shadow;
        std::string text;
        bool operator<(const Key& other) const {
            return std::tie(font, size, shadow, text) < std::tie(other.font, other.size, other.shadow, other.text);
        }
    };
    // The atlas rectangle of a text's ink (and shadow), and where it sits from the text's top left.
    struct Place {
        float x, y, w, h;
        float left, top;
    };

    std::vector<sf::Vertex> shapes; // translucent, drawn first
    std::vector<sf::Vertex> solid;  // opaque, drawn over them in the order they came
    // The texts of this frame, placed in the atlas when the frame is drawn. The entries are kept
    // and reused, so their strings keep their storage.
    struct Request {
        Key key;
        Vector2 at;
        sf::Color colour;
        const Place* place = nullptr; // found when the frame is drawn
    };
    std::vector<Request> requests;
    size_t requestCount = 0;
    std::vector<sf::Vertex> texts; // quads of the atlas
    std::unique_ptr<sf::RenderTexture> atlas;
    bool atlasMissing = false;
    std::map<Key, Place> placed;
    float shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool atlasChanged = false;
    int calls = 0;

    float addText(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at, sf::Color colour,
                  bool shadow);
    // The text's place in the atlas, drawn there first if it is new; null when the atlas is full.
    const Place* placeOf(const Key& key);
    void clearAtlas();
    void buildTextQuads();
};
