#pragma once
// A tiny anti-aliased painter over sf::Image for the generated textures: shapes are signed-distance
// functions (negative inside, in pixels), filled with a colour that may vary per pixel (shading),
// composited "over" what is already there.
#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace media {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Rgba shade(Rgba c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Rgba mixRgba(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Rgba rgb(int r, int g, int b, float a = 1.f) {
    return {r / 255.f, g / 255.f, b / 255.f, a};
}

using Sdf = std::function<float(float x, float y)>;
using Fill = std::function<Rgba(float x, float y)>;

inline float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}

// Distance to a segment whose radius goes from r0 at a to r1 at b (a tapered capsule).
inline float capsule(float x, float y, float ax, float ay, float bx, float by, float r0, float r1) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? clamp01(((x - ax) * dx + (y - ay) * dy) / len2) : 0.f;
    const float px = ax + dx * t - x, py = ay + dy * t - y;
    return std::sqrt(px * px + py * py) - (r0 + (r1 - r0) * t);
}

// Approximate distance to an axis-aligned ellipse: exact on the axes, good enough for drawing.
inline float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float nx = (x - cx) / rx, ny = (y - cy) / ry;
    const float k = std::sqrt(nx * nx + ny * ny);
    return (k - 1.f) * std::min(rx, ry);
}

inline float roundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

class Painter {
public:
    Painter(unsigned w, unsigned h) : width(w), height(h), px(std::size_t(w) * h, Rgba{0, 0, 0, 0}) {}

    unsigned width, height;

    // Paints the shape with a per-pixel colour; `alpha` scales its opacity.
    void fill(const Sdf& shape, const Fill& colour, float alpha = 1.f) {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
                const float cover = clamp01(0.5f - shape(fx, fy));
                if (cover <= 0.f) continue;
                Rgba c = colour(fx, fy);
                over(at(x, y), c, c.a * cover * alpha);
            }
    }
    void fill(const Sdf& shape, Rgba colour, float alpha = 1.f) {
        fill(
            shape, [colour](float, float) { return colour; }, alpha);
    }

    // A filled shape with a dark outline of `line` pixels drawn inside its edge.
    void outlined(const Sdf& shape, const Fill& colour, Rgba outline, float line) {
        fill(shape, outline);
        fill([&](float x, float y) { return shape(x, y) + line; }, colour);
    }

    // Only the contour line of the shape (a stroke of `line` pixels centred on its edge).
    void stroke(const Sdf& shape, Rgba colour, float line) {
        fill([&](float x, float y) { return std::fabs(shape(x, y)) - line / 2; }, colour);
    }

    Rgba& at(unsigned x, unsigned y) { return px[std::size_t(y) * width + x]; }

    sf::Image image() const {
        sf::Image img;
        img.create(width, height, sf::Color::Transparent);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const Rgba& c = px[std::size_t(y) * width + x];
                auto to8 = [](float v) { return sf::Uint8(std::lround(clamp01(v) * 255.f)); };
                // Colours are kept premultiplied while painting.
                const float a = c.a > 0 ? c.a : 1.f;
                img.setPixel(x, y, sf::Color(to8(c.r / a), to8(c.g / a), to8(c.b / a), to8(c.a)));
            }
        return img;
    }

private:
    std::vector<Rgba> px;

    static void over(Rgba& dst, Rgba src, float a) {
        dst.r = src.r * a + dst.r * (1 - a);
        dst.g = src.g * a + dst.g * (1 - a);
        dst.b = src.b * a + dst.b * (1 - a);
        dst.a = a + dst.a * (1 - a);
    }
};

inline void saveImage(const sf::Image& img, const std::filesystem::path& file) {
    if (!img.saveToFile(file.string())) throw std::runtime_error("cannot write " + file.string());
}

// The image turned a quarter turn clockwise: what is up in `img` points right in the result.
inline sf::Image rotateClockwise(const sf::Image& img) {
    const sf::Vector2u s = img.getSize();
    sf::Image out;
    out.create(s.y, s.x);
    for (unsigned y = 0; y < s.y; ++y)
        for (unsigned x = 0; x < s.x; ++x)
            out.setPixel(s.y - 1 - y, x, img.getPixel(x, y));
    return out;
}

inline sf::Image mirrored(sf::Image img) {
    img.flipHorizontally();
    return img;
}

} // namespace media
