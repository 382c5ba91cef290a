#include "fight/overlay_canvas.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/System/Utf.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

namespace {
constexpr unsigned AtlasSize = 1024;

void addQuad(std::vector<sf::Vertex>& out, Vector2 a, Vector2 b, Vector2 c, Vector2 d, sf::Color colour,
             sf::Vector2f ta = {}, sf::Vector2f tb = {}, sf::Vector2f tc = {}, sf::Vector2f td = {}) {
    const sf::Vertex va(a, colour, ta), vb(b, colour, tb), vc(c, colour, tc), vd(d, colour, td);
    out.insert(out.end(), {va, vb, vc, va, vc, vd});
}

// Walks the glyphs of `utf8` as sf::Text lays them out on one line, calling `visit` with each
// glyph and its pen position; returns the width of the line.
template <class Visit> float layOut(const sf::Font& font, unsigned size, std::string_view utf8, Visit visit) {
    float x = 0;
    sf::Uint32 previous = 0;
    auto it = utf8.begin();
    while (it != utf8.end()) {
        sf::Uint32 code = 0;
        it = sf::Utf8::decode(it, utf8.end(), code);
        x += font.getKerning(previous, code, size);
        const sf::Glyph& glyph = font.getGlyph(code, size, false);
        visit(glyph, x);
        x += glyph.advance;
        previous = code;
    }
    return x;
}
} // namespace

OverlayCanvas::OverlayCanvas() = default;
OverlayCanvas::~OverlayCanvas() = default;

void OverlayCanvas::fill(Rectangle area, sf::Color colour) {
    addQuad(colour.a == 255 ? solid : shapes, {area.x, area.y}, {area.x + area.w, area.y},
            {area.x + area.w, area.y + area.h}, {area.x, area.y + area.h}, colour);
}

void OverlayCanvas::frame(Rectangle area, float thickness, sf::Color colour) {
    const float t = std::min({thickness, std::abs(area.w) / 2, std::abs(area.h) / 2});
    fill({area.x, area.y, area.w, t}, colour);
    fill({area.x, area.y + area.h - t, area.w, t}, colour);
    fill({area.x, area.y + t, t, area.h - 2 * t}, colour);
    fill({area.x + area.w - t, area.y + t, t, area.h - 2 * t}, colour);
}

void OverlayCanvas::line(Vector2 from, Vector2 to, float thickness, sf::Color colour) {
    const Vector2 along = to - from;
    const float length = along.getDistance();
    if (length <= 0) return;
    const Vector2 side = Vector2(-along.y, along.x) * (thickness / 2 / length);
    addQuad(colour.a == 255 ? solid : shapes, from + side, to + side, to - side, from - side, colour);
}

float OverlayCanvas::text(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at,
                          sf::Color colour) {
    return addText(font, size, utf8, at, colour, false);
}

float OverlayCanvas::shadowedText(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at,
                                  sf::Color colour) {
    return addText(font, size, utf8, at, colour, true);
}

float OverlayCanvas::addText(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at,
                             sf::Color colour, bool shadow) {
    if (requestCount == requests.size()) requests.emplace_back();
    Request& request = requests[requestCount++];
    request.key.font = &font;
    request.key.size = size;
    request.key.shadow = shadow;
    request.key.text.assign(utf8.data(), utf8.size());
    // sf::Text puts the top of the line here, on whole pixels so the atlas maps texel to pixel.
    request.at = {std::round(at.x), std::round(at.y)};
    request.colour = colour;
    return textWidth(font, size, utf8);
}

float OverlayCanvas::textWidth(const sf::Font& font, unsigned size, std::string_view utf8) {
    return layOut(font, size, utf8, [](const sf::Glyph&, float) {});
}

void OverlayCanvas::clearAtlas() {
    placed.clear();
    shelfX = shelfY = shelfHeight = 0;
    if (atlas) atlas->clear(sf::Color::Transparent);
    atlasChanged = true;
}

const OverlayCanvas::Place* OverlayCanvas::placeOf(const Key& key) {
    if (const auto found = placed.find(key); found != placed.end()) return &found->second;
    if (!atlas && !atlasMissing) {
        atlas = std::make_unique<sf::RenderTexture>();
        if (!atlas->create(AtlasSize, AtlasSize)) {
            atlas.reset();
            atlasMissing = true;
            std::cerr << "Overlay: no render texture for the texts; they are not drawn\n";
        } else {
            clearAtlas();
        }
    }
    if (!atlas) return nullptr;
    // Only the ink is kept, one texel around it: every texel shown is paid for on the software
    // renderer, so the quad is as tight as the glyphs.
    sf::Text text(sf::String::fromUtf8(key.text.begin(), key.text.end()), *key.font, key.size);
    const sf::FloatRect ink = text.getLocalBounds();
    const float shadow = key.shadow ? 1 : 0;
    const float left = std::floor(ink.left) - 1, top = std::floor(ink.top) - 1;
    const float width = std::ceil(ink.left + ink.width) + 1 + shadow - left;
    const float height = std::ceil(ink.top + ink.height) + 1 + shadow - top;
    if (width > AtlasSize) return nullptr;
    if (shelfX + width > AtlasSize) {
        shelfX = 0;
        shelfY += shelfHeight;
        shelfHeight = 0;
    }
    if (shelfY + height > AtlasSize) return nullptr;
    const Place place{shelfX, shelfY, width, height, left, top};
    shelfX += width;
    shelfHeight = std::max(shelfHeight, height);

    // Drawn white (and its shadow black) onto transparency, so the texel colours come out
    // premultiplied by their alpha; the atlas is shown with that blend.
    if (key.shadow) {
        text.setFillColor(sf::Color::Black);
        text.setPosition(place.x - left + 1, place.y - top + 1);
        atlas->draw(text);
    }
    text.setFillColor(sf::Color::White);
    text.setPosition(place.x - left, place.y - top);
    atlas->draw(text);
    atlasChanged = true;
    return &placed.emplace(key, place).first->second;
}

void OverlayCanvas::buildTextQuads() {
    texts.clear();
    // A frame whose new texts do not fit starts the atlas over with this frame's texts only.
    for (int attempt = 0; attempt < 2; attempt++) {
        bool fits = true;
        for (size_t i = 0; i < requestCount; i++) {
            requests[i].place = placeOf(requests[i].key);
            fits = fits && requests[i].place != nullptr;
        }
        if (fits || !atlas) break;
        clearAtlas();
    }
    for (size_t i = 0; i < requestCount; i++) {
        const Request& request = requests[i];
        if (request.place == nullptr) continue;
        const Place& p = *request.place;
        // The texels keep the colour premultiplied: the tint is too.
        const sf::Color c = request.colour;
        const sf::Color tint(static_cast<sf::Uint8>(c.r * c.a / 255), static_cast<sf::Uint8>(c.g * c.a / 255),
                             static_cast<sf::Uint8>(c.b * c.a / 255), c.a);
        const float x = request.at.x + p.left, y = request.at.y + p.top;
        addQuad(texts, {x, y}, {x + p.w, y}, {x + p.w, y + p.h}, {x, y + p.h}, tint, {p.x, p.y},
                {p.x + p.w, p.y}, {p.x + p.w, p.y + p.h}, {p.x, p.y + p.h});
    }
    requestCount = 0;
}

void OverlayCanvas::draw(sf::RenderTarget& target) {
    calls = 0;
    buildTextQuads();
    if (atlasChanged && atlas) {
        atlas->display();
        atlasChanged = false;
    }
    // Drawing into the atlas made its context current: the target is drawn into from here.
    target.setActive(true);
    // Everything here is placed in window pixels.
    target.setView(target.getDefaultView());
    if (!shapes.empty()) {
        target.draw(shapes.data(), shapes.size(), sf::Triangles);
        calls++;
    }
    // Opaque shapes need no blending, which the software renderer fills far faster.
    if (!solid.empty()) {
        target.draw(solid.data(), solid.size(), sf::Triangles, sf::RenderStates(sf::BlendNone));
        calls++;
    }
    if (!texts.empty() && atlas) {
        sf::RenderStates states(&atlas->getTexture());
        states.blendMode = sf::BlendMode(sf::BlendMode::One, sf::BlendMode::OneMinusSrcAlpha);
        target.draw(texts.data(), texts.size(), sf::Triangles, states);
        calls++;
    }
    texts.clear();
    shapes.clear();
    solid.clear();
}
