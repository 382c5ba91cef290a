/*
 * Implements vector arithmetic and polar helpers, conversions to SFML shapes, containment tests
 * for the world reading (y up, a rectangle hanging down from its top edge) and the screen reading
 * (y down), and the camera's mapping between world points and window pixels. getScreen and getReal
 * undo each other for the same camera and window size.
 */
#include "platform/math.h"

#include <cmath>

Vector2& Vector2::operator+=(Vector2 b) {
    x += b.x;
    y += b.y;
    return *this;
}

Vector2& Vector2::operator-=(Vector2 b) {
    x -= b.x;
    y -= b.y;
    return *this;
}

Vector2& Vector2::operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
}

Vector2& Vector2::operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
}

float Vector2::getAngle() const {
    return std::atan2(y, x);
}

float Vector2::getDistance() const {
    return std::sqrt(x * x + y * y);
}

Vector2 Vector2::translate(float angle, float distance) const {
    return {x + std::cos(angle) * distance, y + std::sin(angle) * distance};
}

// Turns counter-clockwise for a positive angle in the y-up world: (1, 0) turned by pi/2 about the
// origin gives (0, 1).
Vector2 Vector2::rotate(float angle, Vector2 centre) const {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vector2 d = *this - centre;
    return {centre.x + (d.x * c - d.y * s), centre.y + (d.y * c + d.x * s)};
}

Rectangle::operator sf::RectangleShape() const {
    sf::RectangleShape shape(sf::Vector2f(w, h));
    shape.setPosition(x, y);
    return shape;
}

Rectangle Rectangle::getScreenRatio(Vector2 window) const {
    return {x / window.x, y / window.y, w / window.x, h / window.y};
}

Circle::operator sf::CircleShape() const {
    sf::CircleShape shape(radius, 30);
    shape.setPosition(x, y);
    return shape;
}

namespace Real {
bool pointInRectangle(Vector2 p, Rectangle r) {
    return r.x <= p.x && p.x <= r.x + r.w && r.y - r.h <= p.y && p.y <= r.y;
}

bool rectangleInRectangle(Rectangle a, Rectangle b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y - a.h <= b.y && b.y - b.h <= a.y;
}

bool pointInCircle(Vector2 p, Circle c) {
    return (p - Vector2(c.x, c.y)).getDistance() <= c.radius;
}
} // namespace Real

namespace Screen {
bool pointInRectangle(Vector2 p, Rectangle r) {
    return r.x <= p.x && p.x <= r.x + r.w && r.y <= p.y && p.y <= r.y + r.h;
}

bool rectangleInRectangle(Rectangle a, Rectangle b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}
} // namespace Screen

// Scales the offset from the camera's corner by pixels per world unit and flips y: a camera {0, 0,
// 256, 192} on a 1024 by 768 window puts (128, -96) at pixel (512, 384).
Vector2 Camera::getScreen(Vector2 p, Vector2 window) const {
    return {(p.x - x) / w * window.x, (y - p.y) / h * window.y};
}

Vector2 Camera::getReal(Vector2 s, Vector2 window) const {
    return {x + w * s.x / window.x, y - h * s.y / window.y};
}

// Maps the world top-left and bottom-right corners; the flip puts b.y below a.y on screen, so the
// height stays positive.
Rectangle Camera::getScreen(Rectangle r, Vector2 window) const {
    const Vector2 a = getScreen(Vector2(r.x, r.y), window);
    const Vector2 b = getScreen(Vector2(r.x + r.w, r.y - r.h), window);
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

Rectangle Camera::getReal(Rectangle r, Vector2 window) const {
    const Vector2 a = getReal(Vector2(r.x, r.y), window);
    const Vector2 b = getReal(Vector2(r.x + r.w, r.y + r.h), window);
    return {a.x, a.y, b.x - a.x, a.y - b.y};
}
