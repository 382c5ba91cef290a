// The menus of the real game, driven only by real key presses and clicks: the character select
// for two and four players, backing out and closing inside it, the video and controller settings
// with the files they write, Exit, and the pause overlay of a local match.
#include "e2e/game_session.h"

#include <cstring>

namespace {
using namespace e2e;

bool skyBlue(sf::Color c) {
    return std::abs(c.r - 158) < 16 && std::abs(c.g - 215) < 16 && std::abs(c.b - 240) < 16;
}

// The character select shows `columns` columns of fighter portraits: each column has portraits,
// and the 32-pixel gaps between columns have none.
bool columnsShown(const sf::Image& image, unsigned columns) {
    const unsigned width = image.getSize().x / columns;
    for (unsigned c = 0; c < columns; c++) {
        if (countPixels(image, width * c + 24, 16, width * (c + 1) - 24, 144, skyBlue) < 300) return false;
        if (c > 0 && countPixels(image, width * c - 12, 16, width * c + 12, 400, skyBlue) > 0) return false;
    }
    return true;
}

// The pause overlay's "Resume" row is outlined in yellow in the middle of the window.
bool pauseShown(const sf::Image& image) {
    return image.getSize().x == 1280 && countPixels(image, 470, 350, 810, 365, yellow) > 300;
}

unsigned long windowId(const std::string& window) {
    return window.empty() ? 0 : std::stoul(window);
}

class Menus : public GameSession {
protected:
    // From the main menu on "NetPlay": into the character select of the entry `row` rows down.
    void chooseFromMenu(int row, const std::string& name) {
        for (int i = 0; i < row; i++)
            tap({"s"});
        ASSERT_TRUE(menuOn(name + "_menu", row));
        tap({"j"});
    }

};

TEST_F(Menus, ExitEndsTheProgramWithStatusZero) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    // "Exit" is the ninth row.
    click(640, menuRowY(8));
    EXPECT_EQ(exitStatus(30s), 0);
}

// A pointer resting over a row does not hold the highlight: the keys move it away, and the
// pointer takes it back only by moving.
TEST_F(Menus, KeysMoveTheHighlightWhileThePointerRestsOverARow) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    x("xdotool mousemove --window " + window + " 640 " + std::to_string(menuRowY(3)));
    ASSERT_TRUE(menuOn("menu_pointer_on_versus_cpu", 3));
    tap({"s"});
    ASSERT_TRUE(menuOn("menu_keys_down_under_the_pointer", 4));
    tap({"w", "w", "w"});
    ASSERT_TRUE(menuOn("menu_keys_up_under_the_pointer", 1));
    // Held still for a while, the pointer changes nothing.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(highlightedRow(screenshot("menu_pointer_resting")), 1);
    x("xdotool mousemove --window " + window + " 660 " + std::to_string(menuRowY(7)));
    ASSERT_TRUE(menuOn("menu_pointer_moved", 7));
    // B chooses what the keys chose, not the row under the pointer: "Options", not "How to play".
    tap({"w", "j"});
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(highlightedRow(screenshot("options_from_keys")), -1) << "the menu still shows";
    tap({"Escape"});
    ASSERT_TRUE(menuOn("menu_after_options", 6));
    tap({"s", "j"});
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(highlightedRow(screenshot("how_to_play")), -1) << "the menu still shows";
    tap({"o"});
    EXPECT_TRUE(menuOn("menu_after_how_to_play", 7));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(Menus, BackingOutOfTheGridReturnsToTheMenuAndClosingTheSelectEndsTheProgram) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    chooseFromMenu(1, "local2p");
    ASSERT_TRUE(waitFor("select_2p", 30s, [](const sf::Image& i) { return columnsShown(i, 2); }));
    tap({"o"}); // seat 0's D on the grid
    ASSERT_TRUE(menuOn("menu_after_back_out", 1));

    tap({"j"});
    ASSERT_TRUE(waitFor("select_again", 30s, [](const sf::Image& i) { return columnsShown(i, 2); }));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(Menus, FourPlayersWithKeyboardSeatsConfirmAndATagMatchStarts) {
    std::ofstream(root / "save/input2.json")
        << R"({"A":25,"B":23,"C":2,"D":21,"Down":6,"Left":5,"Right":7,"Taunt":1,"Up":19,"index":8})";
    std::ofstream(root / "save/input3.json")
        << R"({"A":31,"B":32,"C":33,"D":34,"Down":28,"Left":29,"Right":30,"Taunt":35,"Up":27,"index":8})";
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    chooseFromMenu(2, "local4p");
    ASSERT_TRUE(waitFor("select_4p", 30s, [](const sf::Image& i) { return columnsShown(i, 4); }));
    // Seat 2 chooses with X and moves right with H, seat 3 chooses with 6 and moves right with
    // 4: each takes a different fighter, then all four confirm.
    tap({"Right", "h", "4", "4"});
    ASSERT_TRUE(waitFor(
        "match_4p", 120s,
        [this] {
            tap({"j", "KP_1", "x", "6"});
        },
        matchShown))
        << "the four-player match did not start";
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(Menus, VideoSettingsApplyRecreatesTheWindowAndBackWritesNothing) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    chooseFromMenu(6, "options");
    std::this_thread::sleep_for(500ms);
    screenshot("options");
    tap({"j"}); // "Video Settings"
    std::this_thread::sleep_for(500ms);
    screenshot("video");
    // Display mode: Window, then Fullscreen, then Borderless; D leaves without applying.
    tap({"s", "d", "d"});
    std::this_thread::sleep_for(300ms);
    screenshot("video_borderless");
    tap({"o"});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(readFile(root / "save/video.json"), Video);
    EXPECT_EQ(findWindow(5s), window) << "leaving without Apply re-created the window";

    // Back in, the screen shows the mode in effect again; Borderless once more, then Apply writes it
    // and makes the window anew.
    tap({"j"});
    std::this_thread::sleep_for(500ms);
    screenshot("video_reopened");
    tap({"s", "d", "d", "s", "s", "j"});
    const std::string before = window;
    const auto end = Clock::now() + 30s;
    while (Clock::now() < end && (window = findWindow(5s)) == before)
        std::this_thread::sleep_for(200ms);
    ASSERT_NE(window, before) << "Apply did not re-create the window";
    const auto hints = xprobe::motifHints(windowId(window));
    ASSERT_GE(hints.size(), 3u);
    EXPECT_EQ(hints[1], 0u);
    EXPECT_EQ(hints[2], 0u);
    const sf::Image applied = screenshot("video_applied");
    const std::string expected = R"({"displayMode":2,"height":)" + std::to_string(applied.getSize().y) +
                                 R"(,"vsync":false,"width":)" + std::to_string(applied.getSize().x) + "}";
    EXPECT_EQ(readFile(root / "save/video.json"), expected);

    tap({"Escape", "Escape"});
    EXPECT_TRUE(menuOn("menu_after_options", 6));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(Menus, ControllerSettingsRebindSeatZerosAToK) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    chooseFromMenu(6, "options");
    tap({"s", "j"}); // "Controller Settings"
    std::this_thread::sleep_for(500ms);
    screenshot("controllers");
    // Seat 0's panel, top left: down past the blank row to Up, Down, Left, Right and A.
    tap({"s", "s", "s", "s", "s"});
    std::this_thread::sleep_for(500ms);
    const sf::Image before = screenshot("controllers_on_a");
    tap({"j"});
    std::this_thread::sleep_for(500ms);
    screenshot("controllers_waiting");
    tap({"k"});
    std::this_thread::sleep_for(500ms);
    const sf::Image after = screenshot("controllers_k");
    EXPECT_EQ(readFile(root / "save/input0.json"),
              R"({"A":10,"B":9,"C":8,"D":14,"Down":18,"Left":0,"Right":3,"Taunt":48,"Up":22,"index":8})");
    // The value cell of the A row (the right half of seat 0's quarter) now shows another name.
    ASSERT_EQ(before.getSize(), after.getSize());
    int changed = 0;
    for (unsigned py = 140; py < 190; py++)
        for (unsigned px = 330; px < 630; px++)
            changed += before.getPixel(px, py) != after.getPixel(px, py) ? 1 : 0;
    EXPECT_GT(changed, 50);

    tap({"Escape", "Escape"});
    EXPECT_TRUE(menuOn("menu_after_options", 6));
    tap({"s", "s", "j"}); // past "How to play" to "Exit"
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(Menus, EscapePausesALocalMatchAndLeavingReturnsToTheMenu) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    chooseFromMenu(1, "local2p");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(confirmTwo("match")) << "the match did not start";
    tap({"Escape"});
    ASSERT_TRUE(waitFor("pause", 20s, pauseShown));
    // Frozen: nothing moves while the overlay shows.
    std::this_thread::sleep_for(1500ms);
    const sf::Image first = screenshot();
    std::this_thread::sleep_for(1500ms);
    const sf::Image second = screenshot();
    EXPECT_TRUE(pauseShown(second));
    EXPECT_EQ(std::memcmp(first.getPixelsPtr(), second.getPixelsPtr(), 1280 * 720 * 4), 0)
        << "the match moved while paused";

    tap({"s", "j"}); // "Leave Match"
    EXPECT_TRUE(menuOn("menu_after_leaving", 1));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}
} // namespace
