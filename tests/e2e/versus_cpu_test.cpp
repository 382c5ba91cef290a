// Plays against the computer in the real game from its main menu: real key presses choose
// "Versus CPU", the player confirms a ready-made fighter, then sets the computer's column to the
// top level and confirms it; the player mashes while the computer wins the match (three rounds,
// as every match of the game), the winner screen with the rematch
// prompt shows, D ends the match and the menu comes back on the same entry.
#include "e2e/game_session.h"

namespace {
using namespace e2e;

// The left (player's) health bar shows none of its blue left: the computer won the last round.
bool leftBarEmpty(const sf::Image& image) {
    return countPixels(image, 40, 44, 588, 52, blueish) < 40;
}

using VersusCpuTest = GameSession;

TEST_F(VersusCpuTest, TheComputerAtTheTopLevelWinsAMatchPickedThroughTheMenus) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0)) << "the menu did not start on NetPlay";
    tap({"s", "s", "s"});
    ASSERT_TRUE(menuOn("menu_versus_cpu", 3)) << "\"Versus CPU\" is not the fourth row";
    tap({"j"});
    std::this_thread::sleep_for(1s);
    // The player takes the first fighter and confirms it; the computer's column takes seat 0's
    // keys from then on: the second fighter, four levels up from 4 to 8.
    confirmFirstFighter();
    tap({"d", "d", "w", "w", "w", "w"});
    std::this_thread::sleep_for(500ms);
    screenshot("select_cpu_column");
    ASSERT_TRUE(waitFor(
        "round_start", 60s, [this] { tap({"j"}); }, matchShown))
        << "the match did not start";

    // The player walks in and mashes A and C (never B or D, which would vote at the end): the
    // computer blocks, punishes and wins sooner than against a player who keeps away.
    const auto mash = [this] {
        focus();
        x("xdotool keydown d");
        tap({"u", "i"});
    };
    ASSERT_TRUE(waitFor("winner", 200s, mash, winnerShown)) << "the match did not end with the winner screen";
    x("xdotool keyup d");
    EXPECT_TRUE(leftBarEmpty(screenshot("winner_bars")))
        << "the player, not the computer, won the last round";

    // D votes to end; the computer follows and the menu shows again on "Versus CPU".
    std::this_thread::sleep_for(500ms);
    tap({"o"});
    EXPECT_TRUE(menuOn("menu_after_match", 3));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}
} // namespace
