// The online match's connection indicator and its F1 panel, drawn at 1280x720 with the game's
// font: where each part goes, that the stall warning shows only while stalling, that nothing
// covers the health bars, and that the whole overlay is a few batched draw calls.
#include "data/shipped_data.h"
#include "fight/game_tools.h"
#include "fight/match_hud.h"
#include "ui/connection_overlay.h"
#include "ui/hint_bar.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

namespace {
namespace fs = std::filesystem;

const sf::Color Arena(90, 120, 90);

ConnectionFigures sample(bool stalling) {
    ConnectionFigures f;
    f.ping = 148;
    f.frameDelay = 2;
    f.framesAhead = 1;
    f.rollbacksPerSecond = 3.5f;
    f.rollbacks = 1234;
    f.longestRollback = 7;
    f.framesStalled = 41;
    f.stalling = stalling;
    f.bytesSentPerSecond = 4620;
    f.bytesReceivedPerSecond = 4580;
    f.datagramsDropped = 3;
    return f;
}

// Pixels of the area that differ between two pictures.
int changed(const sf::Image& image, const sf::Image& before, Rectangle area) {
    int count = 0;
    for (auto y = static_cast<unsigned>(area.y); y < static_cast<unsigned>(area.y + area.h); y++)
        for (auto x = static_cast<unsigned>(area.x); x < static_cast<unsigned>(area.x + area.w); x++)
            count += image.getPixel(x, y) != before.getPixel(x, y);
    return count;
}

// The arena with the health bars, as the match draws them under the overlay.
sf::Image drawMatch(sf::RenderTexture& target) {
    target.clear(Arena);
    drawHealthBars(target, 70, 100);
    target.display();
    return target.getTexture().copyToImage();
}

int coloured(const sf::Image& image, Rectangle area, bool (*is)(sf::Color)) {
    int count = 0;
    for (auto y = static_cast<unsigned>(area.y); y < static_cast<unsigned>(area.y + area.h); y++)
        for (auto x = static_cast<unsigned>(area.x); x < static_cast<unsigned>(area.x + area.w); x++)
            count += is(image.getPixel(x, y));
    return count;
}

bool light(sf::Color c) {
    return c.r > 180 && c.g > 180 && c.b > 180;
}
bool warningRed(sf::Color c) {
    return c.r > 200 && c.g < 100 && c.b < 100;
}

TEST(ConnectionOverlay, TheCornerTheStallWarningAndTheF1PanelGoWhereTheyBelong) {
    sf::Font font;
    ASSERT_TRUE(font.loadFromFile((shipped::dataDir() / "fonts/Anton-Regular.ttf").string()));
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1280, 720));
    const sf::Vector2u size = target.getSize();
    const Rectangle corner = ConnectionOverlay::cornerArea(size);
    const Rectangle stall = ConnectionOverlay::stallArea(size);
    const Rectangle panel = ConnectionOverlay::panelArea(size);
    // The bars, the round tokens and the team lines below them; the hint bar at the bottom.
    const Rectangle top{0, 0, 1280, MatchHud::BarTop + MatchHud::BarHeight + 60};
    const Rectangle hints{0, 720 - HintBar::Height, 1280, HintBar::Height};
    EXPECT_GE(panel.y, top.h);
    EXPECT_LE(corner.y + corner.h, hints.y);

    struct Case {
        bool stalling;
        bool details;
        const char* shot;
    };
    const fs::path shots = fs::path(SKIRMORA_BINARY_DIR) / "window-shots";
    fs::create_directories(shots);
    for (const Case c :
         {Case{false, false, "connection_corner.png"}, Case{true, false, "connection_stalling.png"},
          Case{true, true, "connection_f1.png"}}) {
        SCOPED_TRACE(c.shot);
        const sf::Image before = drawMatch(target);
        OverlayCanvas canvas;
        ConnectionOverlay::draw(target, canvas, font, sample(c.stalling), c.details);
        target.display();
        const sf::Image image = target.getTexture().copyToImage();
        image.saveToFile((shots / c.shot).string());
        // Translucent shapes, opaque ones, the texts: one call each at most.
        EXPECT_LE(canvas.drawCalls(), 3);
        EXPECT_EQ(changed(image, before, top), 0);
        EXPECT_EQ(changed(image, before, hints), 0);
        // Light letters on the dark band.
        EXPECT_GT(coloured(image, corner, light), 200);
        EXPECT_EQ(coloured(image, stall, warningRed) > 1000, c.stalling);
        EXPECT_EQ(coloured(image, panel, light) > 2000, c.details);
        // The right half of the window, where the other team's bar and fighters are, stays clear.
        EXPECT_EQ(changed(image, before, {640, 0, 640, 720 - HintBar::Height}), 0);
    }
    // Every text fits its band.
    for (const std::string& text :
         {ConnectionOverlay::cornerLine(sample(true)), ConnectionOverlay::stallLine(sample(true))})
        EXPECT_LE(OverlayCanvas::textWidth(font, ConnectionOverlay::TextSize, text) + 16, corner.w) << text;
}

TEST(ConnectionOverlay, ThePanelNamesEveryFigure) {
    const auto rows = ConnectionOverlay::panelRows(sample(false));
    const std::vector<std::pair<std::string, std::string>> expected = {{"Ping", "148 ms"},
                                                                       {"Frame delay", "2 frames"},
                                                                       {"Frames ahead", "1"},
                                                                       {"Rollbacks per second", "3.5"},
                                                                       {"Longest rollback", "7 frames"},
                                                                       {"Frames stalled", "41"},
                                                                       {"Sent", "4620 B/s"},
                                                                       {"Received", "4580 B/s"},
                                                                       {"Datagrams dropped", "3"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(ConnectionOverlay::cornerLine(sample(false)), "Ping 148 ms   Delay 2 frames   Rollbacks 1234");
    EXPECT_EQ(ConnectionOverlay::stallLine(sample(false)), "");
    EXPECT_EQ(ConnectionOverlay::stallLine(sample(true)), "Waiting for the other players");
}
} // namespace

// Each other player's route shows in the panel once the match runs; our own slot and empty ones
// have none.
TEST(ConnectionOverlay, ThePanelSaysHowEachOtherPlayerIsReached) {
    struct Case {
        std::array<Route, 4> routes;
        std::vector<std::pair<std::string, std::string>> shown;
    };
    const Case cases[] = {
        {{Route::None, Route::Direct, Route::None, Route::None}, {{"Player 2", "direct"}}},
        {{Route::Direct, Route::None, Route::Relayed, Route::Direct},
         {{"Player 1", "direct"}, {"Player 3", "relayed"}, {"Player 4", "direct"}}},
    };
    for (const Case& c : cases) {
        ConnectionFigures figures = sample(false);
        figures.routes = c.routes;
        const auto rows = ConnectionOverlay::panelRows(figures);
        ASSERT_GE(rows.size(), c.shown.size());
        EXPECT_EQ(std::vector(rows.end() - static_cast<long>(c.shown.size()), rows.end()), c.shown);
        // Title and every row fit the panel.
        EXPECT_LE((static_cast<float>(rows.size()) + 1) * 28, ConnectionOverlay::panelArea({1280, 720}).h);
    }
}
