/*
 * Checks what the match screen draws and says, mostly by rendering into an off-screen
 * sf::RenderTexture and reading single pixels back through snapshot. The pixel tests for the
 * health bars, clock, caption and stage share one layout: two bars with a gap for the clock
 * between them, sampled on a middle row. The text tests call the HUD's string builders directly on
 * a Game whose state fields are set by hand. The announcer test pairs drawMatch with
 * Game::announce and the snapshot calls. It and the clothing test go through global state
 * (g::save, g::video) that later tests also read.
 */
#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "fight/match_hud.h"
#include "model/clothing.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {
// display() has to come first, because SFML only updates a render texture's contents on display;
// reading the texture without it can return what was there before the last draws.
sf::Image snapshot(sf::RenderTexture& target) {
    target.display();
    return target.getTexture().copyToImage();
}

TEST(HealthBarsTest, FillsFromTheMiddleGapOnA1280PixelTarget) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1280, 96));
    struct Probe {
        int health0, health1;
        unsigned x;
        sf::Color expected;
    };
    // Bars of 560 pixels, 32 to 592 and 688 to 1248, the 96-pixel gap between them for the clock;
    // each fill in its team's colour.
    const sf::Color blue = MatchHud::teamColour(0), red = MatchHud::teamColour(1);
    const sf::Color white = sf::Color::White, black = sf::Color::Black;
    // Worked from the layout: health 25 fills a quarter of 560, which is 140 pixels against the
    // gap, so 452 to 592 is blue and 451 is still black. Health 60 on the right fills 336 pixels,
    // from 688 to 1024. A white line one pixel outside each bar (31, 593, 687, 1249) frames it,
    // and health 0 leaves the inside black.
    const Probe probes[] = {
        {25, 100, 31, white}, {25, 100, 100, black}, {25, 100, 451, black},  {25, 100, 453, blue},
        {25, 100, 591, blue}, {25, 100, 593, white}, {25, 100, 640, black},  {25, 100, 687, white},
        {25, 100, 689, red},  {25, 100, 1247, red},  {25, 100, 1249, white}, {25, 100, 1252, black},
        {0, 0, 591, black},   {0, 0, 689, black},    {0, 60, 1023, red},     {0, 60, 1025, black},
    };
    // The target is cleared to black for every probe, so the unfilled part of a bar and everything
    // outside the frames read black.
    for (const Probe& p : probes) {
        target.clear(black);
        drawHealthBars(target, p.health0, p.health1);
        // Row 48 is the middle of the 96-pixel target.
        EXPECT_EQ(snapshot(target).getPixel(p.x, 48), p.expected)
            << p.health0 << "/" << p.health1 << " at x " << p.x;
    }
}

TEST(HealthBarsTest, FollowsTheTeamMemberInPlay) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1280, 96));
    // Players 0 and 1 form team 0 and players 2 and 3 form team 1; only player 1 is hurt.
    Player players[4];
    const int teams[4] = {0, 0, 1, 1};
    const int healths[4] = {100, 40, 100, 100};
    for (int i = 0; i < 4; i++) {
        players[i].id = i;
        players[i].team = teams[i];
        players[i].state.health = healths[i];
    }
    players[0].state.tagOrder = 1; // tagged out: its partner fights
    target.clear();
    drawHealthBars(target, Player::Others(players, 4));
    // Had player 0's full health been drawn, pixel 366 would be in the team colour, so black there
    // shows the bar took the partner's 40.
    const sf::Image image = snapshot(target);
    // Health 40 of 560 pixels: the fill starts at 32 + 0.6 * 560 = 368.
    EXPECT_EQ(image.getPixel(366, 48), sf::Color::Black);
    EXPECT_EQ(image.getPixel(369, 48), MatchHud::teamColour(0));
}

TEST(MatchTextTest, RoundTokensPutWonRoundsNearestTheMiddle) {
    struct Case {
        int wins, roundsToWin;
        bool left;
        const char* expected;
    };
    // The token string has roundsToWin letters, X for a round won and O otherwise. On the left
    // side the wins sit at the end and on the right side at the start, so 1 of 3 on the left is
    // OOX and 2 of 3 on the right is XXO.
    for (const Case& c : {Case{1, 3, true, "OOX"}, Case{2, 3, false, "XXO"}, Case{0, 3, true, "OOO"},
                          Case{3, 3, false, "XXX"}, Case{2, 5, true, "OOOXX"}}) {
        EXPECT_EQ(getRoundTokens(c.wins, c.roundsToWin, c.left), c.expected) << c.wins << " " << c.left;
    }
}

// The clock sits in the gap between the bars: with both bars full, every pixel inside them keeps
// its team's colour whatever the clock shows, and the clock's white digits are in the gap.
TEST(HealthBarsTest, TheClockNeverLiesOverABar) {
    sf::Font font;
    // The font comes from a fixed system path; ASSERT_TRUE stops the test wherever that file is
    // not installed.
    ASSERT_TRUE(font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    for (const unsigned width : {1280u, 640u}) {
        sf::RenderTexture target;
        ASSERT_TRUE(target.create(width, 120));
        // Bar width computed from the HUD's own constants, so the checks follow the layout at both
        // target widths.
        const float bar = (static_cast<float>(width) - 2 * MatchHud::Edge - MatchHud::ClockGap) / 2;
        for (const char* clock : {"99", "88", "0"}) {
            target.clear();
            drawHealthBars(target, 100, 100);
            MatchHud::drawClock(target, &font, clock);
            const sf::Image image = snapshot(target);
            int digits = 0;
            // Rows 34 to 61 are scanned across the whole width for every clock string.
            for (unsigned y = 34; y < 62; y++) {
                for (unsigned x = 0; x < width; x++) {
                    const sf::Color c = image.getPixel(x, y);
                    // The checked spans stop two pixels short of each bar end (34 to 30 + bar on
                    // the left, the mirror of it on the right), which leaves the frame and edge
                    // pixels out of the test.
                    const bool inLeft = x >= 34 && x < 30 + bar;
                    const bool inRight = x >= 2 + width - 32 - bar && x < width - 34;
                    if (inLeft) {
                        ASSERT_EQ(c, MatchHud::teamColour(0)) << clock << " at " << x << "," << y;
                    }
                    if (inRight) {
                        ASSERT_EQ(c, MatchHud::teamColour(1)) << clock << " at " << x << "," << y;
                    }
                    // Pixels brighter than 200 in every channel are counted as white ink, wherever
                    // they lie on these rows.
                    digits += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
                }
            }
            // Each clock string at each width must leave more than 20 such pixels.
            EXPECT_GT(digits, 20) << clock << " not drawn at " << width;
        }
    }
}

// What the end of a match says: who won (a player in 1v1, a team in 2v2, or a draw), who waits to
// tag in, and each fighter's vote with the keys of its seat.
TEST(MatchTextTest, WinnerMarkersAndVotesNameThePlayers) {
    Game game;
    game.init(2);
    game.players[0].seat = 0;
    game.players[1].seat = 1;
    game.state.matchOver = true;
    struct Case {
        int players, wins0, wins1;
        const char* winner;
        const char* who;
    };
    // Wins decide the text. In a duel the side with more wins is named Player 1 or 2; in a tag
    // match it is named Blue or Red Team along with its two fighters. Equal wins give Draw with no
    // names.
    for (const Case& c : {Case{2, 3, 1, "Player 1 wins", ""}, Case{2, 2, 3, "Player 2 wins", ""},
                          Case{2, 3, 3, "Draw", ""}, Case{4, 3, 0, "Blue Team wins", "P1 and P2"},
                          Case{4, 1, 3, "Red Team wins", "P3 and P4"}, Case{4, 3, 3, "Draw", ""}}) {
        game.init(c.players);
        // matchOver and the wins are set after each init, so the text is built from the case's
        // values.
        game.state.matchOver = true;
        game.state.wins[0] = c.wins0;
        game.state.wins[1] = c.wins1;
        EXPECT_EQ(MatchHud::winnerText(game), c.winner) << c.players << " " << c.wins0 << ":" << c.wins1;
        EXPECT_EQ(MatchHud::winnerPlayers(game), c.who) << c.players << " " << c.wins0 << ":" << c.wins1;
    }

    // Four fighters: the first of each team is in play; a partner who taunted waits.
    game.init(4);
    EXPECT_EQ(MatchHud::markerText(game, 0), "P1");
    EXPECT_EQ(MatchHud::markerText(game, 1), "P2 waiting");
    EXPECT_EQ(MatchHud::markerText(game, 2), "P3");
    // Giving player 0 a tag order makes it the waiting one and brings its partner, player 1, into
    // play.
    game.players[0].state.tagOrder = 1;
    EXPECT_EQ(MatchHud::markerText(game, 0), "P1 waiting");
    EXPECT_EQ(MatchHud::markerText(game, 1), "P2");
    // Knocked out of the match is not waiting.
    game.players[0].state.tagOrder = -1;
    EXPECT_EQ(MatchHud::markerText(game, 0), "P1");
    game.init(2);
    EXPECT_EQ(MatchHud::markerText(game, 1), "P2");
    // A named fighter carries its name over its head, so a mirror match still reads.
    game.players[1].config.name = "  Kestrel ";
    EXPECT_EQ(MatchHud::markerText(game, 1), "P2 Kestrel");

    // g::save is global: the bindings are copied here and put back at the end, so later tests see
    // them as they were.
    const auto bindings = g::save.buttonConfigs;
    g::save.buttonConfigs[0] = Button::defaultConfig(0);
    g::save.buttonConfigs[1] = Button::defaultConfig(1);
    game.players[0].seat = 0;
    game.players[1].seat = 1;
    // Only player 0's vote is set to 1, so only its box is ticked. Each line then lists the yes
    // and no keys of its seat's default bindings, which differ between seat 0 and seat 1.
    game.state.rematch[0] = 1;
    EXPECT_EQ(MatchHud::voteText(game, 0), "P1   Rematch [X]   J yes   O no");
    EXPECT_EQ(MatchHud::voteText(game, 1), "P2   Rematch [ ]   Numpad1 yes   Numpad6 no");
    game.players[1].seat = -1; // a peer's fighter: its keys are not ours to show
    EXPECT_EQ(MatchHud::voteText(game, 1), "P2   Rematch [ ]");
    g::save.buttonConfigs = bindings;
}

// Only a vote of 1 ticks the box; -1 and 0 both print an empty one.
TEST(MatchTextTest, RematchRowShowsOnlyAYesVoteTicked) {
    EXPECT_EQ(getRematchText(1), "Rematch [X]");
    EXPECT_EQ(getRematchText(-1), "Rematch [ ]");
    EXPECT_EQ(getRematchText(0), "Rematch [ ]");
}

TEST(MatchTextTest, CaptionAndClockFollowTheRoundTimeline) {
    struct Case {
        int timer, roundResult;
        const char* caption;
        const char* clock;
    };
    // The timer counts down. Above 6000 the caption names the round, from 6000 to 5941 it says
    // Fight!, and at 5940 it clears. The clock appears below roundTime times 60, which is 5940,
    // and shows the timer divided by 60 rounded down: 5939 gives 98 and 60 gives 1. Round result 1
    // shows KO and 2 shows Time Up; the clock reads 0 at timer 0 and is gone below it.
    const Case cases[] = {
        {6119, 0, "Round 2", ""}, {6001, 0, "Round 2", ""}, {6000, 0, "Fight!", ""}, {5941, 0, "Fight!", ""},
        {5940, 0, "", ""},        {5939, 0, "", "98"},      {60, 0, "", "1"},        {0, 1, "KO", "0"},
        {-1, 1, "KO", ""},        {-240, 2, "Time Up", ""},
    };
    Game game;
    game.roundTime = 99;
    game.state.round = 2;
    for (const Case& c : cases) {
        game.state.timer = c.timer;
        game.state.roundResult = c.roundResult;
        EXPECT_EQ(getCaptionText(game), c.caption) << c.timer;
        EXPECT_EQ(getClockText(game), c.clock) << c.timer;
    }
}

// Each caption is called once as it first shows (the step calls the announcer), also when a
// rollback loads an earlier snapshot and the same frames are stepped again; drawing leaves the
// snapshot's bytes alone.
TEST(MatchDrawTest, AnnouncesEachCaptionOnceWhateverTheSnapshotsLoaded) {
    // The sim fixture counts plays of the registered sounds, and timesPlayed reads those counts.
    sim::registerSounds({"announcer_fight", "announcer_ko", "announcer_timeup"});
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(320, 180));
    Game game;
    game.playerCount = 2;
    game.roundsToWin = 3;
    game.roundTime = 99;
    struct Case {
        int timer, roundResult;
        int fight, ko, timeUp; // calls heard so far
    };
    sim::silence();
    Game::SaveState beforeFight{};
    // Running totals: the first round's Fight! at 6000 and KO at -10 are each heard once, however
    // many more frames show them. A new round back at 6100 then calls Fight! again at 6000, and
    // Time Up at -10.
    for (const Case& c : {Case{6100, 0, 0, 0, 0}, Case{6000, 0, 1, 0, 0}, Case{5990, 0, 1, 0, 0},
                          Case{3000, 0, 1, 0, 0}, Case{-10, 1, 1, 1, 0}, Case{-11, 1, 1, 1, 0},
                          Case{6100, 0, 1, 1, 0}, Case{6000, 0, 2, 1, 0}, Case{-10, 2, 2, 1, 1}}) {
        game.state.timer = c.timer;
        game.state.roundResult = c.roundResult;
        // Set on both 6100 cases, so it ends up holding the second round's state before its Fight!
        // call.
        if (c.timer == 6100) beforeFight = game.saveState();
        const Game::SaveState drawn = game.saveState();
        drawMatch(target, game);
        const Game::SaveState after = game.saveState();
        game.announce();
        // Compared before announce runs: drawing alone must leave the snapshot byte for byte as it
        // was.
        EXPECT_EQ(std::memcmp(&drawn, &after, sizeof drawn), 0) << c.timer;
        EXPECT_EQ(sim::timesPlayed("announcer_fight"), c.fight) << c.timer;
        EXPECT_EQ(sim::timesPlayed("announcer_ko"), c.ko) << c.timer;
        EXPECT_EQ(sim::timesPlayed("announcer_timeup"), c.timeUp) << c.timer;
    }
    // The next round's "Fight!" is called; a rollback then loads a snapshot taken before that call
    // and the same frame is drawn again: the caption shows, no second call.
    game.state.timer = 6000;
    game.state.roundResult = 0;
    const Game::SaveState beforeCall = game.saveState();
    drawMatch(target, game);
    game.announce();
    // A third Fight! is heard, because the timer went back to 6000 after the Time Up case.
    EXPECT_EQ(sim::timesPlayed("announcer_fight"), 3);
    // Loading beforeFight and then beforeCall leaves the state of the frame just drawn, as a
    // rollback that went further back and stepped forward again would.
    game.loadState(beforeFight);
    game.loadState(beforeCall);
    drawMatch(target, game);
    game.announce();
    EXPECT_EQ(sim::timesPlayed("announcer_fight"), 3);
    sim::silence();
}

TEST(MatchDrawTest, CaptionIsCentredBelowItsTop) {
    sf::Font font;
    ASSERT_TRUE(font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1280, 400));
    // For both top positions, the bounds of every pixel with red above 128 give the text's extent.
    for (const float y : {128.0f, 200.0f}) {
        target.clear();
        drawCaption(target, &font, "Rematch [X]", sf::Color::White, y);
        const sf::Image image = snapshot(target);
        unsigned left = 1280, right = 0, top = 400;
        for (unsigned py = 0; py < 400; py++)
            for (unsigned px = 0; px < 1280; px++)
                if (image.getPixel(px, py).r > 128) {
                    left = std::min(left, px);
                    right = std::max(right, px);
                    top = std::min(top, py);
                }
        ASSERT_LT(left, right) << "nothing drawn";
        // The ink's horizontal midpoint must lie within 6 pixels of 640, the middle of the target,
        // and its top must lie between y and y + 32.
        EXPECT_NEAR((left + right) / 2.0, 640, 6);
        EXPECT_GE(top, y);
        EXPECT_LT(top, y + 32);
    }
}

TEST(MatchDrawTest, StageFillsTheArena) {
    sf::Image picture;
    // Each corner of the 2 by 2 picture has its own colour, so a flipped or mirrored stage would
    // show the wrong colour at some corner.
    picture.create(2, 2);
    picture.setPixel(0, 0, sf::Color::Red);
    picture.setPixel(1, 0, sf::Color::Green);
    picture.setPixel(0, 1, sf::Color::Blue);
    picture.setPixel(1, 1, sf::Color::White);
    sf::Texture texture;
    ASSERT_TRUE(texture.loadFromImage(picture));
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(768, 256));
    g::video.camera = {-384, 224, 768, 256}; // one pixel per unit, the whole arena
    target.clear();
    drawStageTexture(target, &texture);
    const sf::Image image = snapshot(target);
    // Each check sits one pixel in from a corner of the 768 by 256 target.
    EXPECT_EQ(image.getPixel(1, 1), sf::Color::Red);
    EXPECT_EQ(image.getPixel(766, 1), sf::Color::Green);
    EXPECT_EQ(image.getPixel(1, 254), sf::Color::Blue);
    EXPECT_EQ(image.getPixel(766, 254), sf::Color::White);
}

// Each case fills the joints with x equal to the index and y equal to 1, shakes them, and expects
// every joint moved by the same x shift with y unchanged. Only negative freeze values shift, and
// -5 and -1 shift by different amounts and signs.
TEST(FighterDrawTest, HitStopShakesSideways) {
    struct Case {
        int freeze;
        float shift;
    };
    for (const Case& c : {Case{-5, 1.9178485f}, Case{-1, -1.6829420f}, Case{0, 0}, Case{4, 0}}) {
        Skeleton skeleton;
        for (int i = 0; i < Skeleton::JointCount; i++)
            skeleton.joints[i] = {static_cast<float>(i), 1};
        shakeForHitStop(skeleton, c.freeze);
        for (int i = 0; i < Skeleton::JointCount; i++) {
            EXPECT_NEAR(skeleton.joints[i].x, static_cast<float>(i) + c.shift, 1e-5) << c.freeze;
            EXPECT_EQ(skeleton.joints[i].y, 1);
        }
    }
}

TEST(FighterDrawTest, ClothesAreSkinThenTintedWornItemsTheStoreHas) {
    // The store gets an untextured skin and a hat with a head texture; the hat is removed again
    // after getClothes.
    auto skin = std::make_unique<Clothing>();
    skin->name = "skin";
    auto hat = std::make_unique<Clothing>();
    hat->name = "drawTestHat";
    sf::Texture texture;
    hat->textures[ClothingPart::Head] = &texture;
    g::save.clothingCache["skin"] = std::move(skin);
    g::save.clothingCache["drawTestHat"] = std::move(hat);

    Player player;
    // The missing item is dropped and skin comes first. Each of the hat's three channel values
    // keeps only its low byte: 0x1FF gives 0xFF, 0x280 gives 0x80 and -1 gives 0xFF, with alpha
    // 255.
    player.config.clothes = {{"drawTestMissing", 1, 2, 3}, {"drawTestHat", 0x1FF, 0x280, -1}};
    const std::vector<Clothing> clothes = player.getClothes();
    // The hat is erased before the checks, so the returned items must still carry their name, tint
    // and texture pointer without the store entry.
    g::save.clothingCache.erase("drawTestHat");

    ASSERT_EQ(clothes.size(), 2u);
    EXPECT_EQ(clothes[0].name, "skin");
    EXPECT_EQ(clothes[0].color, sf::Color::White);
    EXPECT_EQ(clothes[1].name, "drawTestHat");
    EXPECT_EQ(clothes[1].color, sf::Color(0xFF, 0x80, 0xFF, 255));
    EXPECT_EQ(clothes[1].textures[ClothingPart::Head], &texture);
    EXPECT_EQ(g::save.getClothing("drawTestHat"), nullptr)
        << "the store's own item stays untinted and removable";
}
} // namespace
