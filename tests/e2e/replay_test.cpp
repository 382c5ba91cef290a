// Plays a local match in the real game, leaves it, and watches it again from "Replays": the
// match wrote a replay, --verify-replay finds that it still matches, and the game's replay player
// plays it to the end on the same final snapshot as the match itself. Screenshots of the list and
// the player are kept.
#include "e2e/game_session.h"

#include <regex>

namespace {
using namespace e2e;

// The final checksum a line of the game's log (or of --verify-replay) names after `prefix`.
std::string checksumAfter(const std::string& text, const std::string& prefix) {
    const std::regex line(prefix + "[^\n]*final checksum ([0-9a-f]{16})");
    std::smatch found;
    return std::regex_search(text, found, line) ? found[1].str() : "";
}

// The list's selected row: a yellow outline across the table below the headings.
bool listShown(const sf::Image& image) {
    return countPixels(image, 32, 88, 1248, 124, yellow) > 400;
}

class ReplayE2e : public GameSession {
protected:
    std::string log() { return readFile(shots / "game.log"); }

    // Waits for the log to name a final checksum after `prefix`.
    std::string waitForChecksum(const std::string& prefix, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            const std::string sum = checksumAfter(log(), prefix);
            if (!sum.empty()) return sum;
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "the log never said \"" << prefix << "\"; see " << (shots / "game.log");
        return "";
    }
};

TEST_F(ReplayE2e, ALocalMatchIsWatchedFromReplaysToTheSameEnd) {
    startGame();
    ASSERT_TRUE(menuOn("menu", 0));
    ASSERT_TRUE(startLocalDuel("match")) << "the match did not start";
    // Both players walk, jump and attack for a while, then seat 0 leaves through the pause menu.
    for (int i = 0; i < 12; i++)
        tap({"d", "u", "Left", "KP_4", "w", "i"});
    tap({"Escape"});
    std::this_thread::sleep_for(500ms);
    tap({"s", "j"}); // "Leave Match"
    ASSERT_TRUE(menuOn("menu_after_match", 1));
    const std::string recorded = waitForChecksum("Replay: saved", 10s);
    const fs::path folder = root / "save/replays";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);

    // The tool's answer, without a window.
    const std::string verified = capture(
        "cd '" + root.string() + "' && DISPLAY=" + display +
        " ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 '" SKIRMORA_GAME_BINARY "' --verify-replay '" +
        files[0].string() + "' 2>&1; echo status=$?");
    EXPECT_NE(verified.find(": matches; the match was left before its end"), std::string::npos) << verified;
    EXPECT_NE(verified.find("status=0"), std::string::npos) << verified;
    EXPECT_EQ(checksumAfter(verified, "frames per second"), recorded) << verified;

    // "Replays" is the sixth row; B opens the list and B again watches the newest replay at 4x.
    tap({"s", "s", "s", "s"});
    ASSERT_TRUE(menuOn("menu_replays", 5));
    tap({"j"});
    ASSERT_TRUE(waitFor("replay_list", 20s, listShown));
    tap({"j"});
    std::this_thread::sleep_for(1s);
    tap({"Up", "Up"});
    screenshot("replay_player");
    // Tab lays training's overlays over the replay: the hurt boxes' green outlines show.
    tap({"Tab"});
    EXPECT_TRUE(waitFor("replay_overlays", 10s, [](const sf::Image& image) {
        return countPixels(image, 300, 200, 980, 600, [](sf::Color c) { return c == sf::Color(40, 220, 80); }) > 30;
    })) << "no boxes over the replay";
    EXPECT_EQ(waitForChecksum("Replay: end of replay", 120s), recorded);
    screenshot("replay_end");

    tap({"Escape"});
    ASSERT_TRUE(waitFor("replay_list_again", 20s, listShown));
    tap({"Escape"});
    ASSERT_TRUE(menuOn("menu_after_replays", 5));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(exitStatus(30s), 0);
}
} // namespace
