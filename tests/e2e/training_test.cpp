// Training mode in the real game, reached with real key presses: from "Training" on the main menu
// (fighter and dummy picked, the overlays on screen, a jab on the dummy, the training menu
// switching the hit boxes off and saving that, leaving back to the menu), and from the creator's
// "Test" in a local select, which trains the fighter being built and returns to the creator.
#include "e2e/game_session.h"

#include <fstream>
#include <sstream>

namespace {
using namespace e2e;

// The frame meter's legend starts with the startup colour's square, left above the meter.
bool trainingShown(const sf::Image& image) {
    return image.getSize().x == 1280 && image.getPixel(125, 612) == sf::Color(40, 200, 120);
}

// The training menu's selected row is outlined in yellow in the middle of the window.
bool trainingMenuShown(const sf::Image& image) {
    return image.getSize().x == 1280 && countPixels(image, 360, 90, 920, 680, yellow) > 600;
}

// The fighters' hurt boxes: green outlines over the bodies, on every frame while boxes are shown.
// (The jab's red hit box lives only for its two active frames, too short to catch in a screenshot;
// the window tests check where the boxes are drawn.)
bool boxesShown(const sf::Image& image) {
    return countPixels(image, 300, 200, 980, 600, [](sf::Color c) { return c == sf::Color(40, 220, 80); }) >
           30;
}

// The combo counter under the player's input display says a hit landed.
bool comboShown(const sf::Image& image) {
    return countPixels(image, 150, 150, 400, 185, yellow) > 40;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

using TrainingTest = GameSession;

TEST_F(TrainingTest, TrainingFromTheMainMenuShowsTheOverlaysAndRemembersTheMenusChoices) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    tap({"s", "s", "s", "s"});
    ASSERT_TRUE(menuOn("menu_training", 4)) << "\"Training\" is not the fifth row";
    tap({"j"});
    std::this_thread::sleep_for(1s);
    // The player takes the first fighter and confirms it, then B confirms the dummy's column.
    confirmFirstFighter();
    screenshot("select_dummy_column");
    ASSERT_TRUE(waitFor(
        "training", 30s, [this] { tap({"j"}); }, trainingShown))
        << "training did not start";

    // Walk in and jab: the boxes show, and the hit lands on the standing dummy. The button is let
    // go on the next try.
    const auto jab = [this] {
        focus();
        x("xdotool keyup u");
        x("xdotool keydown d");
        std::this_thread::sleep_for(300ms);
        x("xdotool keyup d");
        x("xdotool keydown u");
        std::this_thread::sleep_for(40ms);
    };
    ASSERT_TRUE(waitFor("training_boxes", 30s, jab, boxesShown)) << "no boxes drawn";
    ASSERT_TRUE(waitFor("training_combo", 30s, jab, comboShown)) << "no hit counted on the dummy";
    x("xdotool keyup u");

    // The menu: from "Resume" up to "Hit boxes", B turns them off, Escape closes and saves.
    tap({"Escape"});
    ASSERT_TRUE(waitFor("training_menu", 10s, trainingMenuShown));
    for (int i = 0; i < 15; i++)
        tap({"w"});
    tap({"j"});
    screenshot("training_menu_boxes_off");
    tap({"Escape"});
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(readText(root / "save/training.json").find(R"("boxes":false)"), std::string::npos)
        << readText(root / "save/training.json");
    EXPECT_FALSE(boxesShown(screenshot("training_boxes_off")));

    // Back in the menu on the same row; one up wraps to "Leave training".
    tap({"Escape"});
    ASSERT_TRUE(waitFor("training_menu_again", 10s, trainingMenuShown));
    tap({"w", "j"});
    EXPECT_TRUE(menuOn("menu_after_training", 4));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}

TEST_F(TrainingTest, TheCreatorsTestTrainsTheFighterBeingBuiltAndReturnsToTheCreator) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    tap({"s"});
    ASSERT_TRUE(menuOn("menu_local2p", 1));
    tap({"j"});
    std::this_thread::sleep_for(1s);
    // Seat 0 takes the first fighter; in its menu "Test" is four rows below "Confirm".
    tap({"j"});
    std::this_thread::sleep_for(700ms);
    tap({"s", "s", "s", "s"});
    screenshot("creator_on_test");
    tap({"j"});
    ASSERT_TRUE(waitFor("training_from_creator", 20s, trainingShown)) << "Test did not start training";

    // Leave training: the select is back, with the creator's menu where it was.
    tap({"Escape"});
    ASSERT_TRUE(waitFor("training_menu", 10s, trainingMenuShown));
    tap({"s", "j"});
    ASSERT_TRUE(waitFor("creator_again", 10s, [](const sf::Image& i) { return !trainingShown(i); }));
    tap({"Escape"});
    EXPECT_TRUE(menuOn("menu_after_select", 1));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}
} // namespace
