// A pad pressed on the character select takes the first seat without a controller.
#include "input/input_interpreter.h"
#include "input/seat_join.h"
#include "services/save.h"

#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

namespace {
std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class SeatJoinTest : public ::testing::Test {
protected:
    StoreWorkDir dir;
    std::array<Button::Config, 4> saved;

    void SetUp() override {
        saved = g::save.buttonConfigs;
        for (int seat = 0; seat < 4; seat++)
            g::save.buttonConfigs[seat] = Button::defaultConfig(seat);
        g::input = InputInterpreter();
    }
    void TearDown() override {
        g::save.buttonConfigs = saved;
        g::input = InputInterpreter();
    }

    // A frame in which `event` is the only input.
    static void frame(const sf::Event& event) {
        g::input.prepEvents();
        g::input.processEvent(event);
    }
    static sf::Event padButton(unsigned pad, unsigned button) {
        sf::Event event{};
        event.type = sf::Event::JoystickButtonPressed;
        event.joystickButton.joystickId = pad;
        event.joystickButton.button = button;
        return event;
    }
};

TEST_F(SeatJoinTest, APressedPadTakesTheFirstFreeSeatWithTheWholePadLayout) {
    frame(padButton(4, 0));
    EXPECT_EQ(SeatJoin::joinPressedPad(4), 2);
    EXPECT_EQ(read("save/input2.json"),
              R"({"A":2,"B":0,"C":3,"D":1,"Down":49,"Left":50,"Right":51,"Taunt":7,"Up":48,"index":4})");
    // The joining press is used up: it does not also choose on the screen.
    EXPECT_FALSE(g::input.pressed(4, 0));

    // The same pad again joins nothing; another takes the next free seat, pushing its stick.
    frame(padButton(4, 1));
    EXPECT_EQ(SeatJoin::joinPressedPad(4), -1);
    sf::Event stick{};
    stick.type = sf::Event::JoystickMoved;
    stick.joystickMove.joystickId = 6;
    stick.joystickMove.axis = sf::Joystick::X;
    stick.joystickMove.position = -90;
    frame(stick);
    EXPECT_EQ(SeatJoin::joinPressedPad(4), 3);
    EXPECT_EQ(g::save.getButtonConfig(3).index, 6);

    // Every seat taken: a third pad waits.
    frame(padButton(7, 0));
    EXPECT_EQ(SeatJoin::joinPressedPad(4), -1);
    EXPECT_TRUE(g::input.pressed(7, 0));
}

TEST_F(SeatJoinTest, OnlyAPadPressedThisFrameJoinsASeatOfTheSelect) {
    // Two columns, both on the keyboard: no free seat there, though seats 2 and 3 are free.
    frame(padButton(1, 3));
    EXPECT_EQ(SeatJoin::joinPressedPad(2), -1);
    // A key, or a pad pressed in an earlier frame, joins nothing.
    sf::Event key{};
    key.type = sf::Event::KeyPressed;
    key.key.code = sf::Keyboard::K;
    frame(key);
    EXPECT_EQ(SeatJoin::joinPressedPad(4), -1);
    frame(padButton(1, 3));
    g::input.prepEvents();
    EXPECT_EQ(SeatJoin::joinPressedPad(4), -1);
    // Seat 0 without a controller is the first free one.
    g::save.buttonConfigs[0] = Button::Config();
    frame(padButton(1, 3));
    EXPECT_EQ(SeatJoin::joinPressedPad(2), 0);
    EXPECT_EQ(g::save.getButtonConfig(0).index, 1);
}
} // namespace
