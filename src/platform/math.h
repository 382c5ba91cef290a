#pragma once
// World and screen geometry shared by every module. World coordinates have y up with the
// ground at y = 0; screen coordinates are window pixels with y down. All values are floats
// so that the simulation stays in one precision on every peer.

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <SFML/System/Vector2.hpp>

struct Vector2 {
    float x = 0;
    float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}
    Vector2(sf::Vector2<float> v) : x(v.x), y(v.y) {}
    Vector2(const sf::Vertex& v) : x(v.position.x), y(v.position.y) {}

    Vector2 operator+(Vector2 b) const { return {x + b.x, y + b.y}; }
    Vector2 operator-(Vector2 b) const { return {x - b.x, y - b.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2 operator*(Vector2 b) const { return {x * b.x, y * b.y}; }
    Vector2 operator/(Vector2 b) const { return {x / b.x, y / b.y}; }
    Vector2& operator+=(Vector2 b);
    Vector2& operator-=(Vector2 b);
    Vector2& operator*=(float s);
    Vector2& operator/=(float s);
    bool operator==(const Vector2&) const = default;

    float getAngle() const;
    float getDistance() const;
    Vector2 translate(float angle, float distance) const;
    Vector2 rotate(float angle, Vector2 centre) const;

    operator sf::Vector2<float>() const { return {x, y}; }
    operator sf::Vertex() const { return sf::Vertex(sf::Vector2f(x, y)); }
};

// World reading: (x, y) is the top-left corner, spanning y - h to y.
// Screen reading: (x, y) is the top-left corner, spanning y to y + h.
struct Rectangle {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    bool operator==(const Rectangle&) const = default;
    operator sf::RectangleShape() const;
    operator sf::FloatRect() const { return {x, y, w, h}; }
    // The rectangle as a fraction of a window of `window` pixels, for viewports.
    Rectangle getScreenRatio(Vector2 window) const;
};

struct Circle {
    float x = 0;
    float y = 0;
    float radius = 0;

    operator sf::CircleShape() const;
};

// All tests include every edge; a NaN coordinate is never inside.
namespace Real {
bool pointInRectangle(Vector2 p, Rectangle r);
bool rectangleInRectangle(Rectangle a, Rectangle b);
bool pointInCircle(Vector2 p, Circle c);
} // namespace Real

namespace Screen {
bool pointInRectangle(Vector2 p, Rectangle r);
bool rectangleInRectangle(Rectangle a, Rectangle b);
} // namespace Screen

// The world rectangle shown by the window: (x, y) at the top-left pixel, w and h the world size.
struct Camera {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    // Conversions against an explicit window size in pixels.
    Vector2 getScreen(Vector2 p, Vector2 window) const;
    Vector2 getReal(Vector2 s, Vector2 window) const;
    Rectangle getScreen(Rectangle r, Vector2 window) const;
    Rectangle getReal(Rectangle r, Vector2 window) const;
};

inline constexpr Rectangle StageBounds{-384, 224, 768, 256};
inline constexpr Rectangle CameraBounds{0, 0, 256, 192};
