#include "fight/overlay_canvas.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/System/Utf.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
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

void OverlayCanvas::fill(Rectangle area, sf::Color colour) {
    addQuad(shapes, {area.x, area.y}, {area.x + area.w, area.y}, {area.x + area.w, area.y + area.h},
            {area.x, area.y + area.h}, colour);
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
    addQuad(shapes, from + side, to + side, to - side, from - side, colour);
}

OverlayCanvas::TextBatch& OverlayCanvas::batchFor(const sf::Font& font, unsigned size) {
    for (TextBatch& batch : texts)
        if (batch.font == &font && batch.size == size) return batch;
    texts.push_back({&font, size, {}});
    return texts.back();
}

float OverlayCanvas::text(const sf::Font& font, unsigned size, std::string_view utf8, Vector2 at,
                          sf::Color colour) {
    std::vector<sf::Vertex>& out = batchFor(font, size).vertices;
    // sf::Text puts the baseline one character size below the top of the line.
    const float baseline = std::round(at.y) + static_cast<float>(size);
    const float left = std::round(at.x);
    return layOut(font, size, utf8, [&](const sf::Glyph& glyph, float x) {
        if (glyph.textureRect.width == 0 || glyph.textureRect.height == 0) return;
        const sf::FloatRect b = glyph.bounds;
        const sf::IntRect r = glyph.textureRect;
        const float x0 = left + x + b.left, y0 = baseline + b.top;
        const float u0 = static_cast<float>(r.left), v0 = static_cast<float>(r.top);
        const float u1 = u0 + static_cast<float>(r.width), v1 = v0 + static_cast<float>(r.height);
        addQuad(out, {x0, y0}, {x0 + b.width, y0}, {x0 + b.width, y0 + b.height}, {x0, y0 + b.height}, colour,
                {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1});
    });
}

float OverlayCanvas::textWidth(const sf::Font& font, unsigned size, std::string_view utf8) {
    return layOut(font, size, utf8, [](const sf::Glyph&, float) {});
}

void OverlayCanvas::draw(sf::RenderTarget& target) {
    calls = 0;
    // Everything here is placed in window pixels.
    target.setView(target.getDefaultView());
    if (!shapes.empty()) {
        target.draw(shapes.data(), shapes.size(), sf::Triangles);
        calls++;
    }
    for (TextBatch& batch : texts) {
        if (batch.vertices.empty()) continue;
        // The page is taken now: laying out new glyphs may have grown it since.
        sf::RenderStates states(&batch.font->getTexture(batch.size));
        target.draw(batch.vertices.data(), batch.vertices.size(), sf::Triangles, states);
        batch.vertices.clear();
        calls++;
    }
    shapes.clear();
}
