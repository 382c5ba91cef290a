// The settings screens driven frame by frame with key presses and clicks: the rows they edit,
// the files they write (byte for byte) and what happens when save/ cannot be written.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/button_config.h"
#include "ui/hint_bar.h"
#include "ui/video_config.h"

#include "support/file_size_limit.h"
#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using Key = sf::Keyboard;
using screen_input::runFrame;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class SettingsScreen : public ::testing::Test {
protected:
    StoreWorkDir dir;

    void SetUp() override {
        screen_input::openWindow();
        ASSERT_TRUE(g::video.isOpen());
        for (int seat = 0; seat < 4; seat++) {
            g::save.buttonConfigs[seat] = Button::Config();
            g::save.loadButtonConfig(seat);
        }
    }
};

using VideoSettings = SettingsScreen;

TEST_F(VideoSettings, RowsEditTheScreensSettingsWithSeatZerosLeftAndRight) {
    g::save.width = 1000;
    VideoConfig screen({{800, 600}, {640, 480}});
    auto step = [&] { return screen.frame(); };
    // The resolution row is selected: a size that is no full-screen mode snaps to the best.
    EXPECT_EQ(runFrame(step), VideoConfig::Step::Stay);
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 600);
    runFrame(step, {Key::A}); // seat 0's Left
    EXPECT_EQ(screen.width, 640);

    runFrame(step, {Key::S}); // Down: display mode
    EXPECT_EQ(screen.selection, 2);
    runFrame(step, {Key::A});
    EXPECT_EQ(screen.displayMode, 2);
    runFrame(step, {Key::D});
    EXPECT_EQ(screen.displayMode, 0);

    runFrame(step, {Key::S}); // v-sync toggles once per press, either way
    runFrame(step, {Key::D});
    EXPECT_TRUE(screen.vsync);
    runFrame(step, {Key::A});
    EXPECT_FALSE(screen.vsync);
    // Nothing is written, applied or handed to the store until Apply: the store keeps what is in
    // effect.
    EXPECT_FALSE(fs::exists("save/video.json"));
    EXPECT_EQ(g::video.getSize(), sf::Vector2u(640, 480));
    EXPECT_EQ(g::save.width, 1000);
    EXPECT_EQ(g::save.displayMode, 0);
    EXPECT_FALSE(g::save.vsync);
}

TEST_F(VideoSettings, ApplyWritesTheFileAndRecreatesTheWindow) {
    VideoConfig screen({{640, 480}});
    auto step = [&] { return screen.frame(); };
    screen.width = 720;
    screen.height = 400;
    screen.selection = 6; // Apply: the resolution row is never visited
    const auto before = g::video.getSystemHandle();
    EXPECT_EQ(runFrame(step, {Key::J}), VideoConfig::Step::Stay);
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":0,"height":400,"vsync":false,"width":720})");
    EXPECT_NE(g::video.getSystemHandle(), before);
    EXPECT_EQ(g::video.getSize(), sf::Vector2u(720, 400));
    EXPECT_TRUE(screen.notice.empty());
}

// The screen shows what is in effect until Apply: edits left without Apply are dropped, and the
// screen opens again on the settings the window has.
TEST_F(VideoSettings, BackAndEscapeDropTheEditsAndTheScreenReopensOnWhatIsInEffect) {
    for (Key::Key leave : {Key::O, Key::Escape}) {
        SCOPED_TRACE(leave);
        VideoConfig screen({{640, 480}});
        auto step = [&] { return screen.frame(); };
        screen.selection = 2;
        runFrame(step, {Key::D});
        EXPECT_EQ(screen.displayMode, 1);
        const auto window = g::video.getSystemHandle();
        EXPECT_EQ(runFrame(step, {leave}), VideoConfig::Step::Leave);
        EXPECT_EQ(g::save.displayMode, 0);
        EXPECT_FALSE(fs::exists("save/video.json"));
        EXPECT_EQ(g::video.getSystemHandle(), window);
        EXPECT_EQ(VideoConfig({{640, 480}}).displayMode, 0);
    }
    VideoConfig screen({{640, 480}});
    screen.selection = 10; // "Back"
    EXPECT_EQ(runFrame([&] { return screen.frame(); }, {Key::J}), VideoConfig::Step::Leave);
}

TEST_F(VideoSettings, AnApplyThatCannotBeSavedSaysSoAndKeepsTheOldFile) {
    std::ofstream("save/video.json") << R"({"displayMode":1})";
    VideoConfig screen({{640, 480}});
    auto step = [&] { return screen.frame(); };
    screen.selection = 6;
    screen.width = 600;
    {
        const FileSizeLimit fullDisk(20);
        EXPECT_EQ(runFrame(step, {Key::J}), VideoConfig::Step::Stay);
    }
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":1})");
    EXPECT_NE(screen.notice.find("save/video.json"), std::string::npos);
    // The window still takes the settings for this run.
    EXPECT_EQ(g::video.getSize(), sf::Vector2u(600, 480));

    runFrame(step, {Key::J});
    EXPECT_TRUE(screen.notice.empty());
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":0,"height":480,"vsync":false,"width":600})");
}

using ControllerSettings = SettingsScreen;
constexpr int buttonRow(int k) {
    return ButtonConfig::buttonRow(k);
}

// A point inside row `row` of a seat's table, in the label column.
Vector2 rowPoint(int seat, int row) {
    const Rectangle table = ButtonConfig::tableArea(seat, g::video.getSize());
    const float height = ButtonConfig::rowHeight(table);
    return {table.x + table.w / 4, table.y + height * (static_cast<float>(row) + 0.5f)};
}

// One frame in which joystick `pad` presses `button`.
ButtonConfig::Step padFrame(ButtonConfig& screen, unsigned pad, unsigned button) {
    screen_input::startFrame();
    sf::Event event{};
    event.type = sf::Event::JoystickButtonPressed;
    event.joystickButton.joystickId = pad;
    event.joystickButton.button = button;
    g::input.processEvent(event);
    g::video.clear();
    const ButtonConfig::Step step = screen.frame();
    g::video.display();
    return step;
}

TEST_F(ControllerSettings, RebindingAButtonWritesTheSeatsFileAtOnce) {
    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    screen.seats[0].stack = {buttonRow(Button::A)};
    runFrame(step, {Key::J}); // seat 0's B chooses the row
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::WaitForButton);
    EXPECT_EQ(screen.seats[0].stack, (std::vector<int>{buttonRow(Button::A), Button::A, 0}));
    EXPECT_EQ(screen.seatHint(0), "Press the key or pad button for A");
    EXPECT_FALSE(fs::exists("save/input0.json"));

    // Meanwhile seat 1 browses on its own (with the pointer: any key would be seat 0's answer,
    // both seats being on the keyboard).
    runFrame(step, {}, rowPoint(1, 1));
    EXPECT_EQ(screen.seats[1].stack, std::vector<int>{buttonRow(Button::Up)});
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::WaitForButton);

    runFrame(step, {Key::K});
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::Browse);
    EXPECT_EQ(screen.seats[0].stack, std::vector<int>{buttonRow(Button::A)});
    EXPECT_EQ(read("save/input0.json"),
              R"({"A":10,"B":9,"C":8,"D":14,"Down":18,"Left":0,"Right":3,"Taunt":48,"Up":22,"index":8})");
    EXPECT_EQ(ButtonConfig::panel(g::save.getButtonConfig(0))[buttonRow(Button::A) + 1].text, "K");
    EXPECT_FALSE(fs::exists("save/input1.json"));
    EXPECT_EQ(screen.seatHint(0), "W / S move   J change   O leave");
}

// A seat given a device gets its whole layout at once; the device it already has keeps the
// player's own bindings.
TEST_F(ControllerSettings, ASeatGivenADeviceGetsItsWholeLayout) {
    const std::vector<Menu::Option> none = ButtonConfig::panel(g::save.getButtonConfig(2));
    EXPECT_EQ(none[1].text, "—");
    for (int k = 0; k < Button::Total; k++)
        EXPECT_EQ(none[buttonRow(k) + 1].text, "—") << Button::String[k];

    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    runFrame(step, {}, rowPoint(2, 0), true);
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::WaitForController);
    runFrame(step, {}, rowPoint(2, 0), true); // clicks never choose a controller
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::WaitForController);
    runFrame(step, {Key::L});
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::Browse);
    EXPECT_EQ(read("save/input2.json"),
              R"({"A":25,"B":23,"C":2,"D":21,"Down":6,"Left":5,"Right":7,"Taunt":1,"Up":19,"index":8})");
    const std::vector<Menu::Option> keyboard = ButtonConfig::panel(g::save.getButtonConfig(2));
    EXPECT_EQ(keyboard[1].text, "Keyboard");
    EXPECT_EQ(keyboard[buttonRow(Button::Up) + 1].text, "T");
    EXPECT_EQ(keyboard[buttonRow(Button::Taunt) + 1].text, "B");

    // Seat 3, without a device, asked to rebind a button, first waits for its device: a pad.
    runFrame(step, {}, rowPoint(3, 1), true);
    EXPECT_EQ(screen.seats[3].mode, ButtonConfig::Mode::WaitForController);
    padFrame(screen, 5, 2);
    EXPECT_EQ(screen.seats[3].mode, ButtonConfig::Mode::Browse);
    EXPECT_EQ(read("save/input3.json"),
              R"({"A":2,"B":0,"C":3,"D":1,"Down":49,"Left":50,"Right":51,"Taunt":7,"Up":48,"index":5})");
    EXPECT_EQ(ButtonConfig::panel(g::save.getButtonConfig(3))[buttonRow(Button::Left) + 1].text,
              "Stick/Hat Left");

    // Seat 0 rebinds A, then takes the keyboard again: its A stays where the player put it.
    screen.seats[0].stack = {buttonRow(Button::A)};
    runFrame(step, {Key::J});
    runFrame(step, {Key::K});
    screen.seats[0].stack = {0};
    runFrame(step, {Key::J});
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::WaitForController);
    runFrame(step, {Key::M});
    EXPECT_EQ(g::save.getButtonConfig(0).button[Button::A], Key::K);
    EXPECT_EQ(g::save.getButtonConfig(0).button[Button::Up], Key::W);
}

TEST_F(ControllerSettings, LeavingDropsAWaitAndWritesNothing) {
    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    runFrame(step, {}, rowPoint(3, 0), true);
    EXPECT_EQ(screen.seats[3].mode, ButtonConfig::Mode::WaitForController);
    EXPECT_EQ(runFrame(step, {Key::Escape}), ButtonConfig::Step::Leave);
    EXPECT_FALSE(fs::exists("save/input3.json"));
}

TEST_F(ControllerSettings, BackInAnySeatsPanelLeavesForEveryone) {
    ButtonConfig screen;
    screen.seats[1].stack = {ButtonConfig::BackIndex};
    EXPECT_EQ(runFrame([&] { return screen.frame(); }, {Key::Numpad1}), ButtonConfig::Step::Leave);
    ButtonConfig other;
    EXPECT_EQ(runFrame([&] { return other.frame(); }, {Key::Numpad6}),
              ButtonConfig::Step::Leave); // seat 1's D
    // Clicked, in the bottom right panel.
    ButtonConfig clicked;
    EXPECT_EQ(runFrame([&] { return clicked.frame(); }, {}, rowPoint(3, ButtonConfig::Rows - 1), true),
              ButtonConfig::Step::Leave);
}

// Every row of every panel, "Back" included, lies inside its quarter and above the hint bar, on a
// small window as on a large one.
TEST(ControllerLayout, EveryPanelsBackIsInsideTheWindow) {
    for (const sf::Vector2u window :
         {sf::Vector2u(640, 480), sf::Vector2u(1280, 720), sf::Vector2u(800, 600)}) {
        for (int seat = 0; seat < 4; seat++) {
            const Rectangle quarter = ButtonConfig::quarter(seat, window);
            const Rectangle table = ButtonConfig::tableArea(seat, window);
            const float bottom = table.y + ButtonConfig::rowHeight(table) * ButtonConfig::Rows;
            EXPECT_LE(bottom, quarter.y + quarter.h) << window.x << "x" << window.y << " seat " << seat;
            EXPECT_LE(quarter.y + quarter.h, static_cast<float>(window.y) - HintBar::Height);
            EXPECT_GE(ButtonConfig::rowHeight(table), 12.f);
        }
    }
}

TEST_F(ControllerSettings, AChangeThatCannotBeSavedSaysSoOnThatPanelAndKeepsTheOldFile) {
    std::ofstream("save/input0.json") << R"({"A":20})";
    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    screen.seats[0].stack = {buttonRow(Button::A)};
    runFrame(step, {Key::J});
    {
        const FileSizeLimit fullDisk(20);
        runFrame(step, {Key::K});
    }
    EXPECT_EQ(read("save/input0.json"), R"({"A":20})");
    EXPECT_NE(screen.seats[0].notice.find("save/input0.json"), std::string::npos);
    EXPECT_TRUE(screen.seats[1].notice.empty());
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::Browse);

    runFrame(step, {Key::J});
    runFrame(step, {Key::L});
    EXPECT_TRUE(screen.seats[0].notice.empty());
    EXPECT_EQ(g::save.getButtonConfig(0).button[Button::A], 11);
}
} // namespace
