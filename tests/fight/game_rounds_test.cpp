/*
 * Drives whole rounds and matches of Game through the sim::SimTest fixture, checking the round
 * timeline, the scoring and the end of a match. Tests step frames with advanceFrame or with the
 * fixture's step and its key strings. They often set the timer, health or wins directly to reach a
 * case within a few frames. Sounds and music are read back through timesPlayed and currentMusic,
 * and g::video.camera is read or set as global state. Snapshots from saveState are compared byte
 * for byte to show that a vote or a replay left the fighters unchanged.
 */
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
using sim::press;
using sim::timesPlayed;

class GameRoundsTest : public sim::SimTest {
protected:
    // Steps until the timer reads `timer`.
    static void runUntil(Game& game, int timer) {
        // Stops as soon as the timer is at or below the target, or earlier once the game is done,
        // so a match that ends first cannot loop forever.
        while (game.state.timer > timer && !game.done())
            game.advanceFrame();
    }
};

TEST_F(GameRoundsTest, InitStartsTheFirstRound) {
    for (const int count : {2, 4}) {
        sim::silence();
        Game game;
        for (int i = 0; i < count; i++)
            game.players[i].setConfig(config);
        game.init(count, 3, 99);
        EXPECT_EQ(game.state.round, 1);
        // The first round starts at 6120, which is 180 steps above 5940, where the clock first
        // shows for round time 99.
        EXPECT_EQ(game.state.timer, 6120);
        EXPECT_EQ(timesPlayed("round_1"), 1);
        const std::string music = sim::currentMusic();
        EXPECT_TRUE(music == "Metalmania" || music == "Rocket Power") << music;
        EXPECT_TRUE(game.state.musicStarted);
        const Camera& camera = g::video.camera;
        // A 256-wide view with its left edge at -128 is centred on x 0.
        EXPECT_EQ(camera.w, 256);
        EXPECT_EQ(camera.x, -128);
        EXPECT_TRUE(std::isfinite(camera.h) && camera.h > 0);

        // A duel spawns at ±75. In a tag match team 0 (players 0 and 1) takes -75 and -25 and team
        // 1 takes 75 and 25, so each team's first fighter is outermost; team 0 faces +1.
        const float x2[] = {-75, 75};
        const float x4[] = {-75, -25, 75, 25};
        for (int i = 0; i < count; i++) {
            const Player& p = game.players[i];
            EXPECT_EQ(p.id, i);
            EXPECT_EQ(p.team, count == 2 ? i : i / 2);
            EXPECT_EQ(p.state.position, Vector2(count == 2 ? x2[i] : x4[i], 0));
            EXPECT_EQ(p.state.facing, p.team == 0 ? 1 : -1);
        }
    }
}

TEST_F(GameRoundsTest, RoundTimelineFromIntroToKnockOutToNextRound) {
    Game game;
    for (int i = 0; i < 2; i++)
        game.players[i].setConfig(config);
    game.init(2, 3, 99);
    // Right is held through the intro: the fighter must not move up to 5941, and must move within
    // three steps after it.
    while (game.state.timer > 5941)
        step(game, {"r"});
    EXPECT_EQ(game.players[0].state.position.x, -75) << "no input before the fight";
    for (int i = 0; i < 3; i++)
        step(game, {"r"});
    EXPECT_GT(game.players[0].state.position.x, -75) << "walks once the fight starts";

    // Jumps to mid-round with the fighters 30 apart and the second at 5 health; the first holds A
    // until a knockout or until 100 steps pass.
    game.state.timer = 3001;
    game.players[0].state.position = {-15, 0};
    game.players[1].state.position = {15, 0};
    game.players[1].state.health = 5;
    game.players[0].input = press("A");
    while (game.players[1].state.health > 0 && game.state.timer > 2900)
        game.advanceFrame();
    EXPECT_EQ(game.state.wins[0], 1);
    EXPECT_EQ(game.state.wins[1], 0);
    EXPECT_EQ(game.state.roundResult, 1);
    // A knockout sets the timer to 0 and starts 120 steps of slow motion.
    EXPECT_EQ(game.state.timer, 0);
    EXPECT_EQ(game.state.slowMotion, 120);

    int simulated = 0;
    // A step counts as simulated when it changed any byte of player 0's state; 60 of 120 means
    // every other step ran.
    for (int i = 0; i < 120; i++) {
        const Player::State before = game.players[0].state;
        game.advanceFrame();
        simulated += std::memcmp(&before, &game.players[0].state, sizeof before) != 0;
    }
    EXPECT_EQ(simulated, 60) << "half speed for 120 steps";
    EXPECT_EQ(game.state.slowMotion, 0);

    // Past -240, one more step begins round 2 at 6120 with health restored.
    runUntil(game, -240);
    EXPECT_EQ(game.state.round, 1);
    game.advanceFrame();
    EXPECT_EQ(game.state.round, 2) << "the next round starts when the timer becomes -241";
    EXPECT_EQ(game.state.timer, 6120);
    EXPECT_EQ(game.players[1].state.health, 100);
    EXPECT_EQ(timesPlayed("round_2"), 1);
}

TEST_F(GameRoundsTest, RoundsDecidedByTimeOrByADoubleKnockOut) {
    struct Case {
        const char* what;
        int timer;
        int health0;
        int health1;
        int wins0;
        int wins1;
    };
    const Case cases[] = {
        // A round nobody wins counts for both teams.
        {"time up, equal health", 1, 40, 40, 1, 1},
        {"time up, team 1 ahead", 1, 40, 50, 0, 1},
        {"time up, team 0 ahead", 1, 70, 50, 1, 0},
        {"double knock-out", 3000, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Game game;
        startMatch(game, 2);
        game.state.timer = c.timer;
        game.players[0].state.health = c.health0;
        game.players[1].state.health = c.health1;
        // From timer 1, two steps are enough to decide the round. Every case ends with round
        // result 2, both time up and a double knock-out, and each case then reaches round 2.
        game.advanceFrame();
        game.advanceFrame();
        EXPECT_EQ(game.state.roundResult, 2) << c.what;
        EXPECT_EQ(game.state.wins[0], c.wins0) << c.what;
        EXPECT_EQ(game.state.wins[1], c.wins1) << c.what;
        runUntil(game, -240);
        game.advanceFrame();
        EXPECT_EQ(game.state.round, 2) << c.what;
    }
}

TEST_F(GameRoundsTest, ARoundNobodyWinsEndsTheMatchAtTheLastRoundAsADrawOrAWin) {
    struct Case {
        const char* what;
        int wins0, wins1;
        int health0, health1;
        bool over;
        int winner;
    };
    // Three wins end the match here. Equal health adds a win to both teams: 2:2 becomes 3:3, a
    // draw, while 2:1 becomes 3:2 and 0:2 becomes 1:3. With team 1 ahead, 2:2 gives only team 1
    // its third win. 1:1 becomes 2:2 and the match goes on.
    const Case cases[] = {
        {"both at match point, equal health", 2, 2, 40, 40, true, Game::Draw},
        {"team 0 at match point, equal health", 2, 1, 40, 40, true, 0},
        {"team 1 at match point, equal health", 0, 2, 40, 40, true, 1},
        {"both at match point, team 1 ahead", 2, 2, 40, 41, true, 1},
        {"nobody at match point, equal health", 1, 1, 40, 40, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game game;
        startMatch(game, 2);
        game.state.wins[0] = c.wins0;
        game.state.wins[1] = c.wins1;
        game.state.timer = 1;
        game.players[0].state.health = c.health0;
        game.players[1].state.health = c.health1;
        // Capped at 1000 steps; the loop stops at the round change or at the match end, whichever
        // comes first.
        for (int step = 0; step < 1000 && game.state.round == 1 && !game.state.matchOver; step++)
            game.advanceFrame();
        EXPECT_EQ(game.state.matchOver, c.over);
        if (c.over)
            EXPECT_EQ(game.matchWinner(), c.winner);
        else
            EXPECT_EQ(game.state.round, 2);
    }
}

// Two fighters that never touch each other, in a duel and in a tag match: every round runs out
// the clock on equal health, and the match still ends, a draw, and its rematch vote works.
TEST_F(GameRoundsTest, AMatchWhereNobodyEverHitsEnds) {
    for (int count : {2, 4}) {
        SCOPED_TRACE(count);
        Game game;
        startMatch(game, count, 5);
        // Steps for one round plus a margin of 2; the limit allows twice as many rounds as
        // MatchRoundsToWin.
        const int roundSteps = game.roundStartTimer() + Game::AfterRoundSteps + 2;
        const int limit = 2 * Game::MatchRoundsToWin * roundSteps;
        int steps = 0;
        for (; steps < limit && !game.state.matchOver; steps++) {
            // An empty Flag for every fighter on each step, so nobody presses anything.
            for (int i = 0; i < count; i++)
                game.players[i].input = Button::Flag();
            game.advanceFrame();
        }
        ASSERT_TRUE(game.state.matchOver) << "still rounds after " << steps << " steps";
        // Every round is a draw that adds a win to both teams, so the match ends in the round that
        // brings both teams to MatchRoundsToWin.
        EXPECT_EQ(game.state.round, Game::MatchRoundsToWin);
        EXPECT_EQ(game.matchWinner(), Game::Draw);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(game.players[i].state.health, game.players[0].state.health) << "nobody was hit";
        // A D vote from one fighter ends the game.
        game.players[0].input = press("D");
        game.advanceFrame();
        EXPECT_TRUE(game.done());
    }
}

TEST_F(GameRoundsTest, MatchPointCallsTheFinalRoundAndStartsItsMusicOnce) {
    Game game;
    startMatch(game, 2);
    // With wins 2 and 1, resetRound calls round_2 and picks one of two tracks. Wins 2 and 2 then
    // call round_final, and the Metalmania forced to play just before is kept.
    game.state.wins[0] = 2;
    game.state.wins[1] = 1;
    game.resetRound();
    EXPECT_EQ(timesPlayed("round_2"), 1);
    const std::string music = sim::currentMusic();
    EXPECT_TRUE(music == "Exhilarate" || music == "Ready Aim Fire") << music;

    g::audio.playMusic(g::save.musicCache["Metalmania"].get());
    game.state.wins[1] = 2;
    game.resetRound();
    EXPECT_EQ(timesPlayed("round_final"), 1);
    EXPECT_EQ(sim::currentMusic(), "Metalmania") << "a started track is not restarted";
}

TEST_F(GameRoundsTest, RematchVoteEndsOrRestartsTheMatch) {
    struct Case {
        const char* votes0;
        const char* votes1;
        bool done;
        int round;
    };
    // B from both fighters restarts the match at round 1 with the wins cleared. A D from either
    // fighter ends it, and B against no vote keeps it waiting at round 3.
    for (const Case& c : {Case{"B", "D", true, 3}, Case{"D", "", true, 3}, Case{"B", "B", false, 1},
                          Case{"B", "", false, 3}}) {
        Game game;
        startMatch(game, 2);
        game.state.round = 3;
        game.state.wins[0] = 3;
        // Round 3 with three wins for team 0 ends the match here, which opens the vote.
        game.nextRound();
        ASSERT_TRUE(game.state.matchOver);
        const Game::SaveState before = game.saveState();
        step(game, {c.votes0, c.votes1});
        EXPECT_EQ(game.done(), c.done) << c.votes0 << c.votes1;
        EXPECT_EQ(game.state.round, c.round) << c.votes0 << c.votes1;
        EXPECT_EQ(game.state.wins[0], c.round == 1 ? 0 : 3);
        if (c.round == 3) {
            const Game::SaveState after = game.saveState();
            // During the vote, the fighters' part of the snapshot stays byte for byte the same.
            EXPECT_EQ(std::memcmp(&before.players, &after.players, sizeof before.players), 0)
                << "nobody moves during the vote";
        }
    }
}

TEST_F(GameRoundsTest, LoadStateRestoresOnlyTheFightersInPlay) {
    Game game;
    startMatch(game, 2);
    // Slot 2 lies outside a two-fighter match, and its health 7 goes into saved as well.
    game.players[2].state.health = 7;
    const Game::SaveState saved = game.saveState();
    std::vector<Game::SaveState> first;
    // Ten steps of the first fighter's keys against the second holding left, recorded for the
    // replay below.
    for (const char* keys : {"r", "rA", "", "d", "dr", "rA", "", "", "A", ""}) {
        step(game, {keys, "l"});
        first.push_back(game.saveState());
    }
    Game::SaveState other = saved;
    other.players[2].health = 1;
    other.players[3].tagOrder = 5;
    // Changes made only to slots 2 and 3 must not reach the game.
    game.loadState(other);
    EXPECT_EQ(game.players[2].state.health, 7) << "slot 2 untouched in a two-fighter match";
    EXPECT_EQ(game.players[3].state.tagOrder, 0);

    // Replaying the same keys from saved must give the same snapshot at every step.
    game.loadState(saved);
    int index = 0;
    for (const char* keys : {"r", "rA", "", "d", "dr", "rA", "", "", "A", ""}) {
        step(game, {keys, "l"});
        EXPECT_TRUE(sim::sameSnapshot(game.saveState(), first[index++])) << "step " << index;
    }
}
TEST_F(GameRoundsTest, CameraEasesTowardsTheFightersInPlayAndStaysOnStage) {
    // Every joint 100 above the feet: each fighter's box is centred 50 up.
    Frame upright = sim::key(10, {}, true);
    upright.skeleton.joints.fill({0, 100});
    sim::registerAnimation("sim_Stand", MoveCategory::Stand, {upright});
    struct Case {
        const char* what;
        float x0;
        float x1;
        bool inPlay;
        Camera from;
        Vector2 expected;
    };
    // Aim point: (mean x, 50 + 144 / 6 = 74); the view's centre moves a tenth of the way.
    const Case cases[] = {
        {"centred", -75, 75, true, {-128, 150, 256, 144}, {-128, 149.6f}},
        {"to the right", 300, 340, true, {-128, 150, 256, 144}, {-96, 149.6f}},
        {"held inside the stage", 300, 340, true, {200, 300, 256, 144}, {128, 224}},
        {"held above the floor", -75, 75, true, {-128, 0, 256, 144}, {-128, 112}},
        {"nobody in play: stays", -75, 75, false, {-50, 60, 256, 144}, {-50, 60}},
    };
    // The camera's x is its left edge and its y is the top, with the view reaching down by h.
    // Centred: the centre's y is 150 - 72 = 78, and a tenth of the way to 74 is 77.6, so the top
    // is 149.6. To the right: the centre moves a tenth of the way from 0 to 320, which is 32, so
    // the left edge is -96. The stage holds the view within x -384 to 384 and y -32 to 224, which
    // gives x 128, a top of 224, and a top of 112 for a bottom of -32.
    for (const Case& c : cases) {
        Game game;
        startMatch(game, 2);
        game.players[0].state.position.x = c.x0;
        game.players[1].state.position.x = c.x1;
        // Tag order -1 takes both fighters out of play, which leaves the camera where it was.
        if (!c.inPlay) game.players[0].state.tagOrder = game.players[1].state.tagOrder = -1;
        g::video.camera = c.from;
        // setCamera reads the current g::video.camera and writes the eased view back to it.
        game.setCamera(game.players, 2);
        EXPECT_FLOAT_EQ(g::video.camera.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(g::video.camera.y, c.expected.y) << c.what;
    }
}
} // namespace
