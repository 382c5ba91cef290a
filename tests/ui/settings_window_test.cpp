// The settings screens driven frame by frame with key presses and clicks: the rows they edit,
// the files they write (byte for byte) and what happens when save/ cannot be written.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/button_config.h"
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

TEST_F(VideoSettings, RowsEditTheStoreWithSeatZerosLeftAndRight) {
    VideoConfig screen({{800, 600}, {640, 480}});
    g::save.width = 1000;
    auto step = [&] { return screen.frame(); };
    // The resolution row is selected: a size that is no full-screen mode snaps to the best.
    EXPECT_EQ(runFrame(step), VideoConfig::Step::Stay);
    EXPECT_EQ(g::save.width, 800);
    EXPECT_EQ(g::save.height, 600);
    runFrame(step, {Key::A}); // seat 0's Left
    EXPECT_EQ(g::save.width, 640);

    runFrame(step, {Key::S}); // Down: display mode
    EXPECT_EQ(screen.selection, 2);
    runFrame(step, {Key::A});
    EXPECT_EQ(g::save.displayMode, 2);
    runFrame(step, {Key::D});
    EXPECT_EQ(g::save.displayMode, 0);

    runFrame(step, {Key::S}); // v-sync toggles once per press, either way
    runFrame(step, {Key::D});
    EXPECT_TRUE(g::save.vsync);
    runFrame(step, {Key::A});
    EXPECT_FALSE(g::save.vsync);
    // Nothing is written or applied until Apply.
    EXPECT_FALSE(fs::exists("save/video.json"));
    EXPECT_EQ(g::video.getSize(), sf::Vector2u(640, 480));
}

TEST_F(VideoSettings, ApplyWritesTheFileAndRecreatesTheWindow) {
    VideoConfig screen({{640, 480}});
    auto step = [&] { return screen.frame(); };
    g::save.width = 720;
    g::save.height = 400;
    screen.selection = 6; // Apply: the resolution row is never visited
    const auto before = g::video.getSystemHandle();
    EXPECT_EQ(runFrame(step, {Key::J}), VideoConfig::Step::Stay);
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":0,"height":400,"vsync":false,"width":720})");
    EXPECT_NE(g::video.getSystemHandle(), before);
    EXPECT_EQ(g::video.getSize(), sf::Vector2u(720, 400));
    EXPECT_TRUE(screen.notice.empty());
}

TEST_F(VideoSettings, BackAndEscapeLeaveWithoutWritingAndKeepTheEditsInTheStore) {
    for (Key::Key leave : {Key::O, Key::Escape}) {
        SCOPED_TRACE(leave);
        VideoConfig screen({{640, 480}});
        auto step = [&] { return screen.frame(); };
        screen.selection = 2;
        runFrame(step, {Key::D});
        const int changed = g::save.displayMode;
        const auto window = g::video.getSystemHandle();
        EXPECT_EQ(runFrame(step, {leave}), VideoConfig::Step::Leave);
        EXPECT_EQ(g::save.displayMode, changed);
        EXPECT_FALSE(fs::exists("save/video.json"));
        EXPECT_EQ(g::video.getSystemHandle(), window);
        g::save.displayMode = 0;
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
    g::save.width = 600;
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

// Option index of the label of button k in a seat's table.
int buttonRow(int k) {
    return 4 + 2 * k;
}

TEST_F(ControllerSettings, RebindingAButtonWritesTheSeatsFileAtOnce) {
    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    screen.seats[0].stack = {buttonRow(Button::A)};
    runFrame(step, {Key::J}); // seat 0's B chooses the row
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::WaitForButton);
    EXPECT_EQ(screen.seats[0].stack, (std::vector<int>{buttonRow(Button::A), Button::A, 0}));
    EXPECT_FALSE(fs::exists("save/input0.json"));

    // Meanwhile seat 1 browses on its own (with the pointer: any key would be seat 0's answer,
    // both seats being on the keyboard).
    const Rectangle seat1 = ButtonConfig::quarter(1, g::video.getSize());
    runFrame(step, {}, {seat1.x + 10, seat1.y + 2 * 30 + 10});
    EXPECT_EQ(screen.seats[1].stack, std::vector<int>{buttonRow(Button::Up)});
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::WaitForButton);

    runFrame(step, {Key::K});
    EXPECT_EQ(screen.seats[0].mode, ButtonConfig::Mode::Browse);
    EXPECT_EQ(screen.seats[0].stack, std::vector<int>{buttonRow(Button::A)});
    EXPECT_EQ(read("save/input0.json"),
              R"({"A":10,"B":9,"C":8,"D":14,"Down":18,"Left":0,"Right":3,"Taunt":48,"Up":22,"index":8})");
    EXPECT_EQ(ButtonConfig::panel(g::save.getButtonConfig(0))[buttonRow(Button::A) + 1].text, "K");
    EXPECT_FALSE(fs::exists("save/input1.json"));
}

TEST_F(ControllerSettings, ASeatWithoutAControllerAnswersTheMouseAndTakesTheNextKeyboard) {
    const std::vector<Menu::Option> none = ButtonConfig::panel(g::save.getButtonConfig(2));
    EXPECT_EQ(none[1].text, "<No Controller Detected>");
    EXPECT_EQ(none[buttonRow(Button::Up) + 1].text, "<Invalid Button>");

    ButtonConfig screen;
    auto step = [&] { return screen.frame(); };
    const Rectangle seat2 = ButtonConfig::quarter(2, g::video.getSize());
    const Vector2 controllerRow{seat2.x + seat2.w / 4, seat2.y + 10};
    runFrame(step, {}, controllerRow, true);
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::WaitForController);
    runFrame(step, {}, controllerRow, true); // clicks never choose a controller
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::WaitForController);
    runFrame(step, {Key::L});
    EXPECT_EQ(screen.seats[2].mode, ButtonConfig::Mode::Browse);
    EXPECT_EQ(read("save/input2.json"),
              R"({"A":0,"B":0,"C":0,"D":0,"Down":0,"Left":0,"Right":0,"Taunt":0,"Up":0,"index":8})");

    // Seat 3 has no controller: a button wait there never ends, and leaving the screen drops it.
    const Rectangle seat3 = ButtonConfig::quarter(3, g::video.getSize());
    screen.seats[3].stack = {buttonRow(Button::Up)};
    runFrame(step, {}, {seat3.x + seat3.w / 4, seat3.y + 2 * 30 + 10}, true);
    EXPECT_EQ(screen.seats[3].mode, ButtonConfig::Mode::WaitForButton);
    for (Key::Key key : {Key::W, Key::K, Key::Num3})
        EXPECT_EQ(runFrame(step, {key}), ButtonConfig::Step::Stay);
    EXPECT_EQ(screen.seats[3].mode, ButtonConfig::Mode::WaitForButton);
    EXPECT_EQ(runFrame(step, {Key::Escape}), ButtonConfig::Step::Leave);
    EXPECT_FALSE(fs::exists("save/input3.json"));
}

TEST_F(ControllerSettings, BackInAnySeatsPanelLeavesForEveryone) {
    ButtonConfig screen;
    screen.seats[1].stack = {24}; // "Back"
    EXPECT_EQ(runFrame([&] { return screen.frame(); }, {Key::Numpad1}), ButtonConfig::Step::Leave);
    ButtonConfig other;
    EXPECT_EQ(runFrame([&] { return other.frame(); }, {Key::Numpad6}),
              ButtonConfig::Step::Leave); // seat 1's D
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
