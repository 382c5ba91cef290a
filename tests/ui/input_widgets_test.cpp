// The capturing widgets driven frame by frame through the input interpreter, without a window.
#include "input/input_interpreter.h"
#include "services/save.h"
#include "ui/input_widgets.h"

#include "support/store_workdir.h"
#include "ui/menu.h"
#include "ui/menu_memory.h"
#include "ui/widget_input.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {
using namespace widget_test;

// Each test starts with fresh input and seat 0 bound to seatBindings(). TearDown puts back the
// bindings saved in SetUp.
class InputWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetInput();
        savedBindings = g::save.buttonConfigs;
        g::save.buttonConfigs[0] = seatBindings();
        // The widgets keep their per-player state in Menu::memory between calls. Without this
        // reset, a count, channel or key index left by an earlier test would carry into the next
        // one.
        for (int p = 0; p < Menu::memory::Entries; p++) {
            Menu::memory::motionData[p] = 0;
            Menu::memory::colorSelect[p] = 0;
            Menu::memory::keyboardData[p] = 0;
        }
    }
    void TearDown() override {
        g::save.buttonConfigs = savedBindings;
        resetInput();
    }

    // One frame of the motion recorder for seat 0.
    int motionFrame(std::string& motion) {
        // nextFrame after each call turns this frame's presses into held keys, so the next call
        // sees no new press unless one is added. Motion answers 2 while recording and 0 once
        // finished.
        const int result = Menu::Motion(&motion, 0, area);
        nextFrame();
        return result;
    }
    int pickerFrame(sf::Color& colour) {
        const int result = Menu::ColorPicker(&colour, 0, area);
        nextFrame();
        return result;
    }

    // The mouse test's x positions are measured against this 256-wide area.
    const Rectangle area{0, 0, 256, 200};
    StoreWorkDir dir;
    std::array<Button::Config, 4> savedBindings;
};

// Keypad notation: 2 is down, 6 forward, 3 down-forward, 5 neutral. A direction is written only
// when it changes. Quarter circle trace: Down gives 2; Down+Right gives 3; releasing Down while
// pressing A leaves Right, which gives 6A. A new press writes every held button, so C still held
// with D added gives C+D.
TEST_F(InputWidgetTest, MotionRecordsKeypadNotation) {
    struct Step {
        std::vector<int> press, release;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"quarter circle",
         {{{Button::Down}, {}}, {{Button::Right}, {}}, {{Button::A}, {Button::Down}}},
         "236A"},
        {"two buttons in one frame", {{{Button::A, Button::B}, {}}}, "A+B"},
        {"release of the last direction", {{{Button::Right}, {}}, {{}, {Button::Right}}}, "65"},
        {"opposite directions cancel", {{{Button::Left, Button::Right}, {}}}, "5"},
        {"a held button is not recorded again", {{{Button::C}, {}}, {{}, {}}, {{Button::D}, {}}}, "CC+D"},
        {"up-back and a button", {{{Button::Up, Button::Left, Button::C}, {}}}, "7C"},
    };
    for (const Case& c : cases) {
        resetInput();
        std::string motion;
        for (const Step& step : c.steps) {
            for (int b : step.press)
                press({b});
            for (int b : step.release)
                release({b});
            motionFrame(motion);
        }
        EXPECT_EQ(motion, c.expected) << c.name;
    }
}

// Down writes 2. Releasing it writes 5, and the Taunt press restarts the count without adding
// anything. Nineteen more frames answer 2 and the twentieth answers 0.
TEST_F(InputWidgetTest, MotionEndsTwentyFramesAfterTheLastPress) {
    std::string motion;
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(motionFrame(motion), 2) << "an empty motion never finishes (frame " << i << ")";
    press({Button::Down});
    EXPECT_EQ(motionFrame(motion), 2);
    release({Button::Down});
    press({Button::Taunt}); // a press that adds nothing still restarts the count
    EXPECT_EQ(motionFrame(motion), 2);
    EXPECT_EQ(motion, "25");
    for (int frame = 1; frame < 20; frame++)
        ASSERT_EQ(motionFrame(motion), 2) << frame << " frames after the last press";
    EXPECT_EQ(motionFrame(motion), 0);
    EXPECT_EQ(motion, "25");
    // Players keep their own count.
    EXPECT_EQ(Menu::memory::motionData[1], 0);
    // With a null motion the widget answers 2, the same as a recording still in progress.
    EXPECT_EQ(Menu::Motion(nullptr, 0, area), 2);
}

// A held Right adds 1 a frame and a held Left takes 1 away, within 0 to 255. Example: 254 stepped
// right five times stops at 255. Alpha and the other channels stay as they were.
TEST_F(InputWidgetTest, ColorPickerStepsTheSelectedChannelWithinItsRange) {
    struct Case {
        int channel;
        sf::Uint8 start;
        int button;
        int frames;
        sf::Uint8 expected;
    };
    const Case cases[] = {
        {0, 255, Button::Right, 3, 255}, {0, 0, Button::Left, 3, 0},      {0, 100, Button::Right, 3, 103},
        {1, 100, Button::Left, 2, 98},   {2, 254, Button::Right, 5, 255}, {2, 1, Button::Left, 5, 0},
    };
    for (const Case& c : cases) {
        resetInput();
        Menu::memory::colorSelect[0] = c.channel;
        sf::Color colour(c.start, c.start, c.start, 77);
        press({c.button}); // held over every frame that follows
        for (int i = 0; i < c.frames; i++)
            EXPECT_EQ(pickerFrame(colour), 2);
        const sf::Uint8 values[3] = {colour.r, colour.g, colour.b};
        EXPECT_EQ(values[c.channel], c.expected) << "channel " << c.channel << " from " << int(c.start);
        // Only the next channel is checked; it must keep its start value.
        EXPECT_EQ(values[(c.channel + 1) % 3], c.start);
        EXPECT_EQ(colour.a, 77);
    }
    // Right wins over Left.
    resetInput();
    Menu::memory::colorSelect[0] = 0;
    sf::Color colour(10, 10, 10);
    press({Button::Left, Button::Right});
    pickerFrame(colour);
    // Left and Right held together step as Right alone: 10 becomes 11.
    EXPECT_EQ(colour.r, 11);
}

// The channel index wraps: Down from 2 goes to 0, Up from 0 goes to 2. B answers 0, D answers 1,
// and with both pressed B wins. A null colour answers 2.
TEST_F(InputWidgetTest, ColorPickerChannelSelectionWrapsAndButtonsAnswer) {
    sf::Color colour;
    Menu::memory::colorSelect[0] = 2;
    press({Button::Down});
    pickerFrame(colour);
    EXPECT_EQ(Menu::memory::colorSelect[0], 0);
    press({Button::Up});
    pickerFrame(colour);
    EXPECT_EQ(Menu::memory::colorSelect[0], 2);
    press({Button::Up});
    pickerFrame(colour);
    EXPECT_EQ(Menu::memory::colorSelect[0], 1);

    press({Button::B});
    EXPECT_EQ(pickerFrame(colour), 0);
    press({Button::D});
    EXPECT_EQ(pickerFrame(colour), 1);
    press({Button::B, Button::D});
    EXPECT_EQ(pickerFrame(colour), 0);
    EXPECT_EQ(Menu::ColorPicker(nullptr, 0, area), 2);
}

TEST_F(InputWidgetTest, ColorPickerFollowsAMouseDragOnABar) {
    sf::Color colour(10, 20, 30, 40);
    // The green bar spans y 64 to 94; x 128 of 256 is half way.
    g::input.mousePosition = {128, 70};
    pickerFrame(colour);
    EXPECT_EQ(colour.g, 20) << "the pointer alone changes nothing";
    mouseButton(sf::Event::MouseButtonPressed, sf::Mouse::Left);
    pickerFrame(colour);
    // Dragging on the green bar maps x to the value: 128 / 256 × 255 = 127.5 gives 127, and x 256
    // gives 255. A pointer below every bar leaves the colour unchanged even while the button is
    // held.
    EXPECT_EQ(colour, sf::Color(10, 127, 30, 40));
    g::input.mousePosition = {256, 64}; // the right edge, still held
    pickerFrame(colour);
    EXPECT_EQ(colour.g, 255);
    g::input.mousePosition = {0, 190}; // below every bar
    pickerFrame(colour);
    EXPECT_EQ(colour, sf::Color(10, 255, 30, 40));
}

// A mouse click never completes the wait. A key press answers 0 and stores 8. A joystick button
// press stores that joystick's number, here 3.
TEST_F(InputWidgetTest, WaitForControllerTakesAnyKeyOrJoystickButtonButNoClick) {
    int slot = -1;
    mouseButton(sf::Event::MouseButtonPressed, sf::Mouse::Left);
    EXPECT_EQ(Menu::WaitForController(&slot, 0, area), 2);
    nextFrame();
    EXPECT_EQ(Menu::WaitForController(&slot, 0, area), 2);
    EXPECT_EQ(slot, -1);

    keyEvent(sf::Event::KeyPressed, sf::Keyboard::K);
    EXPECT_EQ(Menu::WaitForController(&slot, 2, area), 0);
    EXPECT_EQ(slot, 8);
    nextFrame();
    EXPECT_EQ(Menu::WaitForController(&slot, 2, area), 2) << "a held key is not a new press";

    sf::Event joystick;
    joystick.type = sf::Event::JoystickButtonPressed;
    joystick.joystickButton = {3, 5};
    g::input.processEvent(joystick);
    EXPECT_EQ(Menu::WaitForController(&slot, 0, area), 0);
    EXPECT_EQ(slot, 3);
}

// Seat 0 is bound to the keyboard, so the key's code is stored and a joystick press is ignored. A
// seat with an empty config, or an index like -4, answers 2 and leaves code untouched.
TEST_F(InputWidgetTest, WaitForInputTakesAPressOnThePlayersOwnController) {
    int code = -1;
    keyEvent(sf::Event::KeyPressed, sf::Keyboard::K);
    EXPECT_EQ(Menu::WaitForInput(&code, 0, area), 0);
    EXPECT_EQ(code, sf::Keyboard::K);
    nextFrame();
    EXPECT_EQ(Menu::WaitForInput(&code, 0, area), 2);

    // A joystick press is not seat 0's keyboard.
    sf::Event joystick;
    joystick.type = sf::Event::JoystickButtonPressed;
    joystick.joystickButton = {1, 4};
    g::input.processEvent(joystick);
    code = -1;
    EXPECT_EQ(Menu::WaitForInput(&code, 0, area), 2);
    EXPECT_EQ(code, -1);

    // A seat bound to no controller stays open whatever is pressed.
    g::save.buttonConfigs[3] = Button::Config();
    for (int i = 0; i < 3; i++) {
        keyEvent(sf::Event::KeyPressed, sf::Keyboard::L);
        g::input.processEvent(joystick);
        EXPECT_EQ(Menu::WaitForInput(&code, 3, area), 2);
        nextFrame();
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Menu::WaitForInput(&code, -4, area), 2);
}

// Trace from "O": keys 7 and 8 type H and I. Key 37 adds a space, 0 adds A, and two deletes at 36
// remove A and the space. Key 27 is the second digit, 1, giving "OHI1". Enter (38) answers 0 and
// Cancel (39) answers 1.
TEST_F(InputWidgetTest, TextTypesDeletesAndAnswersEnterAndCancel) {
    // Keys in rows of ten: A-Z, 0-9, then Delete, Space, Enter, Cancel at 36 to 39.
    struct Step {
        int key;
        int result;
    };
    const Step steps[] = {{7, 2}, {8, 2}, {37, 2}, {0, 2}, {36, 2}, {36, 2}, {27, 2}};
    std::string text = "O";
    for (const Step& step : steps) {
        Menu::memory::keyboardData[0] = step.key;
        press({Button::B});
        EXPECT_EQ(Menu::Text(&text, 0, area), step.result) << "key " << step.key;
        nextFrame();
    }
    EXPECT_EQ(text, "OHI1");

    Menu::memory::keyboardData[0] = 38;
    press({Button::B});
    EXPECT_EQ(Menu::Text(&text, 0, area), 0);
    nextFrame();
    Menu::memory::keyboardData[0] = 39;
    press({Button::B});
    EXPECT_EQ(Menu::Text(&text, 0, area), 1);
    nextFrame();
    press({Button::D}); // back out of the keys is not a cancel
    EXPECT_EQ(Menu::Text(&text, 0, area), 2);
    EXPECT_EQ(text, "OHI1");

    std::string empty;
    Menu::memory::keyboardData[0] = 36;
    nextFrame();
    press({Button::B});
    // Delete on an empty string leaves it empty, and the widget keeps running.
    EXPECT_EQ(Menu::Text(&empty, 0, area), 2);
    EXPECT_EQ(empty, "");
}
} // namespace
