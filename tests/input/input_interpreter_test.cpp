/*
 * Drives InputInterpreter one simulated frame at a time with hand-built SFML events, then checks
 * the pressed, held and released flags it keeps per controller slot, the last controller and
 * button it remembers, the wheel delta and the names it gives bindings. Each frame runs prepEvents
 * before processEvent, so edges last one frame while held state carries over. Joystick axes show
 * up as pairs of half-axis codes above the plain buttons, with merged stick-or-hat directions
 * above those.
 */
#include "input/input_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace {
// In the name tests below, slot 8 reads as the keyboard, 9 as the mouse and 0 to 7 as pads.
constexpr int Keyboard = ControllerSlot::Keyboard;
constexpr int Mouse = ControllerSlot::Mouse;

// Zero-initialising the whole event first leaves no stray bytes in the union members a test does
// not set.
sf::Event keyEvent(sf::Event::EventType type, int code) {
    sf::Event event{};
    event.type = type;
    event.key.code = static_cast<sf::Keyboard::Key>(code);
    return event;
}

sf::Event mouseEvent(sf::Event::EventType type, sf::Mouse::Button button) {
    sf::Event event{};
    event.type = type;
    event.mouseButton.button = button;
    return event;
}

sf::Event joystickButton(sf::Event::EventType type, unsigned joystick, unsigned button) {
    sf::Event event{};
    event.type = type;
    event.joystickButton.joystickId = joystick;
    event.joystickButton.button = button;
    return event;
}

// Position is on SFML's -100..100 scale, and one axis event can press, hold or release either half
// of that axis.
sf::Event axisEvent(unsigned joystick, sf::Joystick::Axis axis, float position) {
    sf::Event event{};
    event.type = sf::Event::JoystickMoved;
    event.joystickMove.joystickId = joystick;
    event.joystickMove.axis = axis;
    event.joystickMove.position = position;
    return event;
}

// Each frame() is one pass of the frame loop: the start-of-frame reset, then that frame's events.
class InputFrames : public ::testing::Test {
protected:
    // Each test gets a fresh interpreter, so lastController and every flag start from their
    // initial values.
    InputInterpreter input;

    // prepEvents comes first, as at the start of a real frame: the empty frames below show it
    // clears the last frame's pressed and released edges and the wheel delta, while held flags
    // survive.
    void frame(std::initializer_list<sf::Event> events) {
        input.prepEvents();
        for (const sf::Event& event : events)
            input.processEvent(event);
    }

    // All three are checked together because one frame can raise both edges, while held reflects
    // only the state after the frame's last event.
    void expectEdges(int controller, int button, bool pressed, bool held, bool released) const {
        EXPECT_EQ(input.pressed(controller, button), pressed);
        EXPECT_EQ(input.held(controller, button), held);
        EXPECT_EQ(input.released(controller, button), released);
    }
};

TEST_F(InputFrames, TapWithinOneFrameShowsBothEdgesButNoHold) {
    frame({keyEvent(sf::Event::KeyPressed, sf::Keyboard::Space),
           keyEvent(sf::Event::KeyReleased, sf::Keyboard::Space)});
    // Space was up again by the frame's end, so held is false even though both edges show.
    expectEdges(Keyboard, sf::Keyboard::Space, true, false, true);
    frame({});
    expectEdges(Keyboard, sf::Keyboard::Space, false, false, false);

    // Press, release and press again within one frame: all three at once.
    frame({keyEvent(sf::Event::KeyPressed, sf::Keyboard::J),
           keyEvent(sf::Event::KeyReleased, sf::Keyboard::J),
           keyEvent(sf::Event::KeyPressed, sf::Keyboard::J)});
    // The second press leaves J down at the end, so held is true alongside both edges.
    expectEdges(Keyboard, sf::Keyboard::J, true, true, true);
}

TEST_F(InputFrames, HeldKeyPressesOnceAndReleasesOnItsFrame) {
    frame({keyEvent(sf::Event::KeyPressed, sf::Keyboard::W)});
    expectEdges(Keyboard, sf::Keyboard::W, true, true, false);
    EXPECT_EQ(input.lastController, Keyboard);
    EXPECT_EQ(input.controllers[Keyboard].lastButton, sf::Keyboard::W);
    frame({});
    frame({});
    // Two empty frames later the key is still held, with no repeated press edge.
    expectEdges(Keyboard, sf::Keyboard::W, false, true, false);
    frame({keyEvent(sf::Event::KeyReleased, sf::Keyboard::W)});
    expectEdges(Keyboard, sf::Keyboard::W, false, false, true);
    // A release leaves the memory of the last press alone.
    EXPECT_EQ(input.controllers[Keyboard].lastButton, sf::Keyboard::W);
}

TEST_F(InputFrames, JoystickButtonsAndHalfAxes) {
    frame({joystickButton(sf::Event::JoystickButtonPressed, 4, 7)});
    expectEdges(4, 7, true, true, false);
    EXPECT_EQ(input.lastController, 4);

    frame({axisEvent(2, sf::Joystick::Y, -60)});
    // The codes fit 32 + 2 × axis, plus one for the negative half: Y is axis 1, so -60 gives 35
    // and +60 gives 34; X gives 32 and 33, U 40, and PovY 46 and 47.
    expectEdges(2, 35, true, true, false);
    EXPECT_EQ(input.lastController, 2);
    EXPECT_EQ(input.controllers[2].lastButton, 35);

    frame({axisEvent(2, sf::Joystick::Y, 60)});
    // One event crossing from -60 to +60 releases 35 and presses 34 in the same frame.
    expectEdges(2, 35, false, false, true);
    expectEdges(2, 34, true, true, false);
    EXPECT_EQ(input.controllers[2].lastButton, 34);

    // Back into the dead zone releases whichever half was held.
    frame({axisEvent(2, sf::Joystick::Y, 10)});
    expectEdges(2, 34, false, false, true);
    expectEdges(2, 35, false, false, false);
}

TEST_F(InputFrames, StickFlickedAcrossInOneEventSwapsHalves) {
    frame({axisEvent(1, sf::Joystick::X, 80)});
    frame({axisEvent(1, sf::Joystick::X, -80)});
    // Code 32 is X's positive half, let go by the crossing event; 33 is the negative half it
    // presses.
    expectEdges(1, 32, false, false, true);
    expectEdges(1, 33, true, true, false);
    // A second event in the same direction is not a second press.
    frame({axisEvent(1, sf::Joystick::X, -90)});
    expectEdges(1, 33, false, true, false);
}

TEST_F(InputFrames, StickSweepWithinOneFrameKeepsItsEdges) {
    // A stick pushed through several positions in one frame still pressed in that frame.
    frame({axisEvent(3, sf::Joystick::U, 30), axisEvent(3, sf::Joystick::U, 60),
           axisEvent(3, sf::Joystick::U, 90)});
    // 30 is inside the dead zone, 60 crosses out of it and presses, and 90 adds nothing.
    expectEdges(3, 40, true, true, false);
    frame({axisEvent(3, sf::Joystick::U, 40), axisEvent(3, sf::Joystick::U, 0)});
    // 40 alone already releases; the later 0 does not release a second time.
    expectEdges(3, 40, false, false, true);
    // In and out within one frame reads like a tapped key.
    frame({axisEvent(3, sf::Joystick::U, 70), axisEvent(3, sf::Joystick::U, 20)});
    expectEdges(3, 40, true, false, true);
}

TEST_F(InputFrames, HalfAxisCountsOnlyStrictlyBeyondFifty) {
    const struct {
        float position;
        bool positive;
        bool negative;
    } cases[] = {{50, false, false}, {-50, false, false}, {50.5f, true, false}, {-50.5f, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Returning to 0 first clears whatever half the previous case left held, so every case
        // starts at rest.
        frame({axisEvent(0, sf::Joystick::PovY, 0)});
        frame({axisEvent(0, sf::Joystick::PovY, c.position)});
        // Exactly ±50 counts as the dead zone; only 50.5 and beyond holds a half.
        EXPECT_EQ(input.held(0, 46), c.positive);
        EXPECT_EQ(input.held(0, 47), c.negative);
    }
}

TEST_F(InputFrames, MouseButtonsNeverBecomeTheLastController) {
    frame({keyEvent(sf::Event::KeyPressed, sf::Keyboard::A)});
    frame({mouseEvent(sf::Event::MouseButtonPressed, sf::Mouse::Right)});
    expectEdges(Mouse, sf::Mouse::Right, true, true, false);
    // The mouse press leaves the keyboard, pressed a frame earlier, as the last controller, and
    // the mouse's lastButton stays at 0.
    EXPECT_EQ(input.lastController, Keyboard);
    EXPECT_EQ(input.controllers[Mouse].lastButton, 0);
    frame({mouseEvent(sf::Event::MouseButtonReleased, sf::Mouse::Right)});
    expectEdges(Mouse, sf::Mouse::Right, false, false, true);
}

TEST_F(InputFrames, WheelKeepsTheLastDeltaOfTheFrame) {
    sf::Event wheel{};
    wheel.type = sf::Event::MouseWheelScrolled;
    wheel.mouseWheelScroll.delta = 1;
    sf::Event back = wheel;
    back.mouseWheelScroll.delta = -2;
    frame({wheel, back});
    // The frame's last delta wins; the two are not added, which would give -1.
    EXPECT_EQ(input.mouseScroll, -2);
    frame({});
    EXPECT_EQ(input.mouseScroll, 0);
}

TEST_F(InputFrames, UnknownKeyIsIgnored) {
    frame({keyEvent(sf::Event::KeyPressed, sf::Keyboard::Unknown)});
    // An Unknown key touches nothing, so lastController keeps its initial 0.
    EXPECT_EQ(input.lastController, 0);
    EXPECT_EQ(input.controllers[Keyboard].lastButton, 0);
}

TEST(InputQueries, OutOfRangeSlotsAndCodesAnswerFalse) {
    InputInterpreter input;
    for (auto& controller : input.controllers) {
        // With every flag forced true, any false answer below can only come from the range check.
        std::fill(std::begin(controller.pressedFlags), std::end(controller.pressedFlags), true);
        std::fill(std::begin(controller.heldFlags), std::end(controller.heldFlags), true);
        std::fill(std::begin(controller.releasedFlags), std::end(controller.releasedFlags), true);
    }
    // Ten slots (0..9) and 256 codes (0..255) are in range; each pair here lies one step outside,
    // while 9,255 is the last pair inside.
    const std::pair<int, int> outside[] = {{10, 0}, {-1, 0}, {0, 256}, {0, -1}};
    for (const auto& [controller, button] : outside) {
        SCOPED_TRACE(testing::Message() << controller << "," << button);
        EXPECT_FALSE(input.pressed(controller, button));
        EXPECT_FALSE(input.held(controller, button));
        EXPECT_FALSE(input.released(controller, button));
    }
    EXPECT_TRUE(input.pressed(9, 255));
}

// Every binding reads as a name; what can never be pressed reads "—".
TEST(InputQueries, DisplayNames) {
    const InputInterpreter input;
    const struct {
        int controller;
        int button;
        const char* name;
    } buttons[] = {
        {8, 0, "A"},
        {8, 57, "Space"},
        {8, 100, "Pause"},
        {8, 107, "Quote"},
        {8, 108, "—"},
        {8, -1, "—"},
        {9, 0, "Mouse 0"},
        {9, 1, "Mouse 1"},
        {9, INT_MIN, "—"},
        {-1, 0, "—"},
        {10, 3, "—"},
        // Joysticks (none is connected here, so every button may exist).
        {0, 7, "Button 7"},
        {0, 31, "Button 31"},
        {0, 32, "Stick Right"},
        {2, 35, "Stick Up"},
        {0, 34, "Stick Down"},
        {0, 33, "Stick Left"},
        {0, 36, "Axis Z+"},
        {0, 43, "Axis V-"},
        {0, 46, "Hat Down"},
        {7, 47, "Hat Up"},
        {7, 45, "Hat Left"},
        {0, 48, "Stick/Hat Up"},
        {0, 51, "Stick/Hat Right"},
        // Codes a hand-edited bindings file may hold.
        {0, 52, "—"},
        {0, INT_MIN, "—"},
        {0, INT_MAX, "—"},
    };
    // Keyboard names follow the key codes up to Quote at 107; out-of-range controllers or codes
    // give "—" rather than failing.
    for (const auto& b : buttons)
        EXPECT_EQ(input.buttonName(b.controller, b.button), b.name) << b.controller << "," << b.button;

    EXPECT_EQ(input.controllerName(8), "Keyboard");
    EXPECT_EQ(input.controllerName(9), "Mouse");
    // Pads are numbered from one in their names, so slot 3 is "Pad 4".
    EXPECT_EQ(input.controllerName(3), "Pad 4 (not connected)");
    EXPECT_EQ(input.controllerName(-1), "—");
    EXPECT_EQ(input.controllerName(10), "—");
}

// One binding covers the stick and the hat: the direction is down while either is pushed, and
// pressed or released only when the two together change.
TEST_F(InputFrames, StickOrHatDirectionFollowsEitherSource) {
    const int up = PadCode::StickOrHatUp, left = PadCode::StickOrHatLeft, right = PadCode::StickOrHatRight;
    // PovY at -100 is the hat's negative half, code 47, and also presses the merged up.
    frame({axisEvent(1, sf::Joystick::PovY, -100)});
    expectEdges(1, up, true, true, false);
    // The hat is the last press, not the merged direction: a rebinding wait takes the hat itself.
    EXPECT_EQ(input.controllers[1].lastButton, 47);
    frame({axisEvent(1, sf::Joystick::Y, -80)});
    // The stick joining the held hat adds no second press edge to the merged direction.
    expectEdges(1, up, false, true, false);
    frame({axisEvent(1, sf::Joystick::PovY, 0)});
    // The hat let go while the stick is still up: the merged direction stays held.
    expectEdges(1, up, false, true, false);
    frame({axisEvent(1, sf::Joystick::Y, 0)});
    // Only once both sources are back in the dead zone does the merged up release.
    expectEdges(1, up, false, false, true);

    // The stick flicked from left to right within a frame, the hat tapped left in between.
    frame({axisEvent(1, sf::Joystick::X, -90), axisEvent(1, sf::Joystick::PovX, -100),
           axisEvent(1, sf::Joystick::X, 90), axisEvent(1, sf::Joystick::PovX, 0)});
    expectEdges(1, left, true, false, true);
    expectEdges(1, right, true, true, false);
    // Another pad's stick is its own.
    expectEdges(2, right, false, false, false);
}
} // namespace
