// How the ready-made fighters feel to a player: inputs typed at a human pace against the shipped
// moves give the move the player meant, sweeps knock down low, and a knock-out leaves the loser
// in view. Each case plays a mirror match of a shipped fighter and reads what comes out.

#include "data/shipped_data.h"
#include "fight/game_state.h"
#include "model/move.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using Feel = shipped::FightersTest;

// The buttons held on one frame, as letters: u d l r for the directions (world, not facing),
// A B C D for the attack buttons.
using Keys = std::string;

// Keypad digit to held directions, for a fighter facing positive x.
Keys direction(char digit) {
    const int d = digit - '1';
    Keys keys;
    if (d % 3 == 0) keys += 'l';
    if (d % 3 == 2) keys += 'r';
    if (d / 3 == 0) keys += 'd';
    if (d / 3 == 2) keys += 'u';
    return keys;
}

// A mirror match of one fighter: seat 0 is typed on, seat 1 stands still. Attack buttons reach
// the fighter the way the seat's reader gives them: only on a frame on which one goes down, and
// then every held one with it.
class Fight {
public:
    explicit Fight(const PlayerConfig& fighter) {
        game.players[0].setConfig(fighter);
        game.players[1].setConfig(fighter);
        game.init(2, 3, 99);
        while (game.state.timer > game.roundTime * 60)
            game.advanceFrame();
        g::video.camera.w = 256;
        g::video.camera.h = 144;
    }

    // Puts the fighters `gap` apart, seat 0 at `x` facing seat 1, and lets them settle.
    void place(float x, float gap) {
        me().state.position = {x, 0};
        them().state.position = {x + gap, 0};
        me().state.facing = gap > 0 ? 1 : -1;
        them().state.facing = -me().state.facing;
        for (int f = 0; f < 20; ++f)
            frame("");
    }

    void frame(const Keys& down) {
        // The seat reader reports attack buttons on the frame one goes down, then every held one
        // with it.
        bool pressed = false;
        for (const char c : down)
            if (std::isupper(static_cast<unsigned char>(c)) && held.find(c) == std::string::npos)
                pressed = true;
        Keys sent;
        for (const char c : down)
            if (!std::isupper(static_cast<unsigned char>(c)) || pressed) sent += c;
        const Button::Flag flag = sim::press(sent);
        held = down;
        me().input = flag;
        game.advanceFrame();
    }

    // Types a motion in keypad notation, `pace` frames per direction, the buttons pressed on
    // the first frame of the last direction and held until its end; `hold` is held throughout.
    void type(const std::string& motion, int pace, const Keys& hold = "") {
        std::vector<Keys> directions;
        Keys buttons;
        for (const char c : motion) {
            if (std::isdigit(static_cast<unsigned char>(c)))
                directions.push_back(direction(c));
            else if (c != '+')
                buttons += c;
        }
        if (directions.empty()) directions.push_back("");
        for (std::size_t i = 0; i < directions.size(); ++i) {
            const bool last = i + 1 == directions.size();
            for (int f = 0; f < (last ? 1 : pace); ++f)
                frame(hold + directions[i] + (last ? buttons : ""));
        }
    }

    std::string move() { return me().config.moves[me().state.moveIndex]; }

    // Waits up to `frames` for seat 0 to enter a custom move; its name, or the stance it is in.
    std::string awaitAttack(int frames = 12) {
        for (int f = 0; f < frames && me().state.moveIndex < Move::Custom00; ++f)
            frame(held);
        return move();
    }

    Player& me() { return game.players[0]; }
    Player& them() { return game.players[1]; }

    Game game;
    Keys held;
};

// The custom slot bound to exactly `motion`, or -1.
int slotOf(const PlayerConfig& c, const std::string& motion, int category = -1) {
    for (int s = Move::Custom00; s < Move::Total; ++s) {
        if (c.motions[s] != motion) continue;
        const Animation* a = g::save.getAnimation(c.moves[s]);
        if (a && (category < 0 || a->category == category)) return s;
    }
    return -1;
}

bool startsFrom(const Animation& a, std::initializer_list<int> categories) {
    return std::any_of(categories.begin(), categories.end(), [&](int c) { return a.from[c]; });
}

// The ground moves of a fighter, each once however many slots bind it, with the slot whose
// motion reaches it from its own stance: a normal that starts from the crouch is typed crouched.
struct GroundMove {
    int slot;
    bool crouched;
};

std::vector<GroundMove> groundMoves(const PlayerConfig& c) {
    std::vector<GroundMove> moves;
    std::set<std::string> seen;
    for (int s = Move::Custom00; s < Move::Total; ++s) {
        const Animation* a = g::save.getAnimation(c.moves[s]);
        if (!a || !a->customFrom.empty() || seen.count(a->name)) continue;
        const bool crouched = a->from[MoveCategory::Crouch] && a->category == MoveCategory::Normal;
        if (!crouched && !startsFrom(*a, {MoveCategory::Stand})) continue;
        seen.insert(a->name);
        moves.push_back({s, crouched});
    }
    return moves;
}

// Types the move at two frames a direction from its stance; true when it comes out.
bool perform(Fight& fight, const GroundMove& m) {
    const std::string& name = fight.me().config.moves[m.slot];
    if (m.crouched)
        for (int f = 0; f < 4; ++f)
            fight.frame("d");
    fight.type(fight.me().config.motions[m.slot], 2, m.crouched ? "d" : "");
    return fight.awaitAttack() == name;
}

TEST_F(Feel, DownAndAButtonOnTheSameFrameGiveTheCrouchingMove) {
    int checked = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        for (const char button : std::string("ABCD")) {
            // What the button gives while crouching is the move the player asks for with down.
            Fight crouched(roster[i]);
            crouched.place(-60, 40);
            for (int f = 0; f < 20; ++f)
                crouched.frame("d");
            crouched.frame(Keys("d") + button);
            const std::string wanted = crouched.awaitAttack();
            if (crouched.me().state.moveIndex < Move::Custom00) continue;
            for (const char* before : {"", "r", "l"}) {
                Fight fight(roster[i]);
                fight.place(-60, 40);
                for (int f = 0; f < 10; ++f)
                    fight.frame(before);
                fight.frame(Keys("d") + button);
                EXPECT_EQ(fight.awaitAttack(), wanted)
                    << "fighter " << i << ": down+" << button << " on one frame after \"" << before << "\"";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(Feel, ThrowsComeOutWithTheButtonsAFrameApart) {
    int checked = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const int slot = slotOf(roster[i], "A+B", MoveCategory::Grab);
        if (slot < 0) continue;
        const std::string wanted = roster[i].moves[slot];
        const std::vector<std::vector<Keys>> typings = {{"AB"}, {"A", "AB"}, {"B", "AB"}, {"A", "A", "AB"}};
        for (const auto& typing : typings) {
            Fight fight(roster[i]);
            fight.place(-60, 28);
            for (const Keys& keys : typing)
                fight.frame(keys);
            EXPECT_EQ(fight.awaitAttack(), wanted)
                << "fighter " << i << " typing " << ::testing::PrintToString(typing);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// How a custom move is typed from where it starts: standing, or in a jump for an air move.
struct Trial {
    int slot;
    bool airborne;
};

std::vector<Trial> motionMoves(const PlayerConfig& c) {
    namespace cat = MoveCategory;
    std::vector<Trial> trials;
    for (int s = Move::Custom00; s < Move::Total; ++s) {
        const Animation* a = g::save.getAnimation(c.moves[s]);
        const std::string& m = c.motions[s];
        if (!a || !a->customFrom.empty() || m.empty() || !std::isdigit(static_cast<unsigned char>(m[0])))
            continue;
        if (startsFrom(*a, {cat::Stand, cat::WalkForwards, cat::WalkBackwards, cat::Crouch}))
            trials.push_back({s, false});
        else if (startsFrom(*a, {cat::Jump, cat::JumpForwards, cat::JumpBackwards}))
            trials.push_back({s, true});
    }
    return trials;
}

// The move that comes out when seat 0 types slot's motion at `pace` frames per direction.
std::string attempt(const PlayerConfig& c, const Trial& t, int pace) {
    Fight fight(c);
    fight.place(-60, 90);
    if (t.airborne) {
        fight.frame("u");
        for (int f = 0; f < 20 && fight.me().state.position.y <= 0; ++f)
            fight.frame("");
    }
    fight.type(c.motions[t.slot], pace);
    return fight.awaitAttack(4);
}

TEST_F(Feel, MotionsComeOutAtAHumanPace) {
    std::string table = "fighter | move | motion | 2 3 4 5 6 | slowest\n";
    for (std::size_t i = 0; i < roster.size(); ++i) {
        for (const Trial& t : motionMoves(roster[i])) {
            const std::string& name = roster[i].moves[t.slot];
            const std::string& motion = roster[i].motions[t.slot];
            std::string row = std::to_string(i) + " | " + name + " | " + motion + " |";
            int slowest = 0;
            for (int pace = 2; pace <= 6; ++pace) {
                const std::string got = attempt(roster[i], t, pace);
                row += got == name ? " y" : " n";
                if (got == name) slowest = pace;
                // Three frames a direction is an ordinary pace for a player; anything quicker
                // than the slowest pace must work too.
                if (pace <= 3 || pace < slowest) {
                    EXPECT_EQ(got, name)
                        << "fighter " << i << " " << motion << " typed at " << pace << " frames a direction";
                }
            }
            table += row + " | " + (slowest ? std::to_string(slowest) : "-") + "\n";
        }
    }
    std::printf("%s", table.c_str());
}

TEST_F(Feel, SweepsKnockDownLow) {
    int checked = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        for (const GroundMove& m : groundMoves(roster[i])) {
            const Animation& a = *g::save.getAnimation(roster[i].moves[m.slot]);
            // A low knock-down: every knock-down box of the move stays below the knee.
            bool low = false, high = false;
            for (const Frame& k : a.keyFrames)
                for (const HitBox& hb : k.hitBoxes)
                    if (hb.knockdown) (hb.y <= 18 ? low : high) = true;
            if (!low || high) continue;
            Fight fight(roster[i]);
            fight.place(-60, 30);
            ASSERT_TRUE(perform(fight, m)) << "fighter " << i << " " << a.name;
            float peak = 0;
            bool knockedDown = false;
            for (int f = 0; f < 90; ++f) {
                fight.frame("");
                peak = std::max(peak, fight.them().state.position.y);
                knockedDown = knockedDown || fight.them().state.moveIndex == Move::KnockDown;
            }
            EXPECT_TRUE(knockedDown) << "fighter " << i << " " << a.name;
            EXPECT_LE(peak, 6.0f) << "fighter " << i << " " << a.name << " launches its victim";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// A knock-out near the corner: the loser is thrown back and up, lands and lies in view.
TEST_F(Feel, KnockedOutFightersStayInView) {
    int checked = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        for (const GroundMove& m : groundMoves(roster[i])) {
            const std::string& name = roster[i].moves[m.slot];
            for (const float corner : {250.0f, -250.0f}) {
                const float gap = corner > 0 ? 28.0f : -28.0f;
                // How much the whole move takes, so that a second try knocks out on its last hit.
                int dealt = 0;
                {
                    Fight fight(roster[i]);
                    fight.place(corner, gap);
                    if (!perform(fight, m)) continue;
                    for (int f = 0; f < 150; ++f)
                        fight.frame("");
                    dealt = 100 - fight.them().state.health;
                }
                if (dealt <= 0) continue;
                Fight fight(roster[i]);
                fight.place(corner, gap);
                fight.them().state.health = dealt;
                perform(fight, m);
                bool knockedOut = false;
                float overTop = 0, outside = 0;
                for (int f = 0; f < 360 && fight.game.state.round == 1; ++f) {
                    fight.frame("");
                    knockedOut = knockedOut || fight.them().state.health == 0;
                    const Camera& view = g::video.camera;
                    const Rectangle box = fight.them().getRealBoundingBox();
                    overTop = std::max(overTop, box.y - view.y);
                    if (fight.game.state.timer < -200)
                        outside = std::max({outside, view.x - box.x, box.x + box.w - (view.x + view.w)});
                }
                const std::string what =
                    "fighter " + std::to_string(i) + " " + name + " at " + std::to_string(int(corner));
                EXPECT_TRUE(knockedOut) << what;
                EXPECT_LE(overTop, 0.0f) << what << " throws the loser off the top";
                EXPECT_LE(outside, 0.0f) << what << " leaves the loser outside the view";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
