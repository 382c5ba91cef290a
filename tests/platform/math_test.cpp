/*
 * Checks the camera's conversion between world and screen coordinates and the geometry helpers in
 * the Real and Screen namespaces. By the cases below, View covers world x from -128 and top y 180,
 * spanning 256 by 144 units. On the 1280 by 720 window that is a scale of 5, with world y growing
 * up and screen y growing down.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr Vector2 Window{1280, 720};
constexpr Camera View{-128, 180, 256, 144};

TEST(CameraTest, ConvertsBetweenWorldAndScreen) {
    struct Case {
        Vector2 world;
        Vector2 screen;
    };
    // World (0, 0) lies 128 units right of the view's left edge and 180 below its top, so times 5
    // it lands at (640, 900), below the window; each case is also converted back.
    for (const Case& c : {Case{{0, 0}, {640, 900}}, Case{{-128, 180}, {0, 0}}, Case{{0, 108}, {640, 360}}}) {
        EXPECT_EQ(View.getScreen(c.world, Window), c.screen);
        EXPECT_EQ(View.getReal(c.screen, Window), c.world);
    }
    // A rectangle's corner maps like a point, (-10 + 128) * 5 = 590 and (180 - 50) * 5 = 650, and
    // its size only scales, 20 by 50 becoming 100 by 250.
    EXPECT_EQ(View.getScreen(Rectangle{-10, 50, 20, 50}, Window), (Rectangle{590, 650, 100, 250}));
    EXPECT_EQ(View.getReal(Rectangle{590, 650, 100, 250}, Window), (Rectangle{-10, 50, 20, 50}));
}

TEST(GeometryTest, ContainmentIsInclusiveAndSystemSpecific) {
    struct Case {
        bool result;
        bool expected;
        const char* what;
    };
    const float nan = std::nanf("");
    // In world space a rectangle's y is its top edge and it spans downward, so {0, 10, 10, 10}
    // covers y 0 to 10; on screen the same numbers cover y 10 to 20. Edges count as inside.
    const Case cases[] = {
        {Real::rectangleInRectangle({0, 10, 10, 10}, {10, 0, 5, 5}), true, "touching corner"},
        {Real::rectangleInRectangle({0, 10, 10, 10}, {10.001f, 0, 5, 5}), false, "just apart"},
        {Real::rectangleInRectangle({10, 0, 5, 5}, {0, 10, 10, 10}), true, "symmetric"},
        {Real::pointInRectangle({5, 0}, {0, 10, 10, 10}), true, "world bottom edge"},
        {Screen::pointInRectangle({5, 0}, {0, 10, 10, 10}), false, "screen reads down from y"},
        {Screen::pointInRectangle({5, 20}, {0, 10, 10, 10}), true, "screen bottom edge"},
        {Screen::rectangleInRectangle({0, 0, 10, 10}, {10, 10, 5, 5}), true, "screen corner"},
        {Real::pointInCircle({3, 4}, {0, 0, 5}), true, "circle edge"},
        {Real::pointInCircle({3, 4.01f}, {0, 0, 5}), false, "outside circle"},
        {Real::pointInRectangle({nan, 5}, {0, 10, 10, 10}), false, "NaN never inside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(GeometryTest, VectorOperations) {
    // A quarter turn about the origin takes (1, 0) to (0, 1); EXPECT_NEAR allows for rounding of
    // pi in float.
    const Vector2 r = Vector2(1, 0).rotate(std::numbers::pi_v<float> / 2, {0, 0});
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    // On (1, 1), translate(0, 5) gives (6, 1): by this result the 5 moves x.
    EXPECT_EQ(Vector2(1, 1).translate(0, 5), Vector2(6, 1));
    // The zero vector's angle is exactly 0, and (-1, 0) gives pi, not -pi.
    EXPECT_EQ(Vector2(0, 0).getAngle(), 0);
    EXPECT_FLOAT_EQ(Vector2(-1, 0).getAngle(), std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(Vector2(3, 4).getDistance(), 5);
    Vector2 v(2, 4);
    v /= 2;
    v += {1, 1};
    EXPECT_EQ(v, Vector2(2, 3));
    // operator* multiplies component by component; it is not a dot product.
    EXPECT_EQ(Vector2(2, 3) * Vector2(4, 5), Vector2(8, 15));
}
} // namespace
