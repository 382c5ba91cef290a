// Plays a local match in the real game from its main menu: real key presses choose "Local 2P
// Fight", both players confirm a ready-made fighter, the match is fought to the rematch prompt
// (screenshots of the round start, a hit, a knock-out and the winner screen with the vote), D ends it and the
// menu comes back on the same entry.
#include "e2e/game_session.h"

namespace {
using namespace e2e;

// The right bar's fill runs from x 688 towards 1248 in proportion to the health in play.
bool rightBarFull(const sf::Image& image) {
    return red(image.getPixel(1245, 48));
}

// An empty right bar with the red "KO" caption across the middle of the screen.
bool knockedOut(const sf::Image& image) {
    return !red(image.getPixel(692, 48)) && countPixels(image, 590, 360, 690, 440, red) > 800;
}

using FightTest = GameSession;

TEST_F(FightTest, ALocalMatchFromTheMenuIsFoughtToTheRematchPromptAndBackToTheMenu) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0)) << "the menu did not start on NetPlay";
    ASSERT_TRUE(startLocalDuel("round_start")) << "the match did not start";

    // Seat 0 walks right for a while, then jabs and follows up with B (D would vote no at the
    // rematch prompt); seat 1 stands still. Walking first matters: a fighter that keeps starting
    // attacks never closes the distance.
    const auto attack = [this] {
        focus();
        x("xdotool keydown d");
        std::this_thread::sleep_for(700ms);
        tap({"u", "j"});
    };
    ASSERT_TRUE(waitFor("hit", 40s, attack, [](const sf::Image& i) { return !rightBarFull(i); }))
        << "the opponent's health never dropped";
    ASSERT_TRUE(waitFor("knock_out", 60s, attack, knockedOut)) << "no knock-out";
    // Two more knock-outs win the match.
    ASSERT_TRUE(waitFor("rematch", 150s, attack, winnerShown)) << "no winner screen with the rematch vote";
    x("xdotool keyup d");

    // D votes no: the match ends and the menu shows again on the entry that started it.
    std::this_thread::sleep_for(500ms);
    tap({"o"});
    EXPECT_TRUE(menuOn("menu_after_match", 1));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}
} // namespace
