// The ready-made fighters: within the points budget, every slot holding a move that fits it,
// motions in keypad notation, each one distinct; and in a real match every custom move starts
// when its motion is typed on the seat's keys, and every attack lands on an opponent standing at
// its range.

#include "data/shipped_data.h"
#include "fight/game_state.h"
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "model/base_fighter.h"
#include "model/move.h"
#include "services/save.h"

#include <SFML/Window/Event.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using ReadyMadeFighters = shipped::FightersTest;

TEST_F(ReadyMadeFighters, FitTheBudgetAndTheirSlots) {
    const std::regex keypad("[1-9]*[ABCDP](\\+[ABCDP])*");
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerConfig& c = roster[i];
        EXPECT_LE(c.calculatePoints(g::save.animationSource), 30) << "fighter " << i;
        EXPECT_EQ(BaseFighter::whatIsMissing(c, g::save.animationSource), std::vector<std::string>{})
            << "fighter " << i << " would be refused at Confirm";
        for (int slot = 0; slot < Move::Total; ++slot) {
            const std::string& name = c.moves[slot];
            if (slot < Move::Custom00) {
                EXPECT_FALSE(name.empty()) << "fighter " << i << " " << Move::String[slot];
            }
            if (name.empty()) continue;
            const Animation* a = g::save.getAnimation(name);
            ASSERT_NE(a, nullptr) << "fighter " << i << " " << Move::String[slot] << " names missing "
                                  << name;
            const std::vector<int> valid = Move::getValidCategories(slot);
            EXPECT_NE(std::find(valid.begin(), valid.end(), a->category), valid.end())
                << "fighter " << i << " puts " << name << " in " << Move::String[slot];
            if (slot >= Move::Custom00) {
                EXPECT_TRUE(std::regex_match(c.motions[slot], keypad))
                    << "fighter " << i << " " << name << " motion \"" << c.motions[slot] << "\"";
            }
        }
        for (const PlayerConfig::Cloth& cloth : c.clothes)
            EXPECT_TRUE(std::filesystem::is_directory(shipped::dataDir() / "clothing" / cloth.name))
                << "fighter " << i << " wears missing " << cloth.name;
    }
}

TEST_F(ReadyMadeFighters, DifferInLookAndMoveset) {
    for (std::size_t i = 0; i < roster.size(); ++i) {
        EXPECT_FALSE(roster[i].clothes.empty()) << "fighter " << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(roster[i].clothes, roster[j].clothes) << "fighters " << j << " and " << i;
            const std::set<std::string> a(roster[i].moves.begin() + Move::Custom00, roster[i].moves.end());
            const std::set<std::string> b(roster[j].moves.begin() + Move::Custom00, roster[j].moves.end());
            EXPECT_NE(a, b) << "fighters " << j << " and " << i;
        }
    }
}

// Seat 0's keyboard, pressed through the input service the way the window's events arrive.
class SeatKeys {
public:
    SeatKeys() : bindings(g::save.getButtonConfig(0)) {}

    // One displayed frame: the buttons in `down` are held (newly held ones are pressed), the
    // fighter reads its input through its bindings, and the match steps.
    void frame(Game& game, const std::set<int>& down) {
        g::input.prepEvents();
        for (int b : held)
            if (!down.count(b)) send(sf::Event::KeyReleased, b);
        for (int b : down)
            if (!held.count(b)) send(sf::Event::KeyPressed, b);
        held = down;
        game.players[0].input = SeatInput::read(game.players[0].seat);
        game.advanceFrame();
    }

    Button::Config bindings;

private:
    void send(sf::Event::EventType type, int button) {
        sf::Event event{};
        event.type = type;
        event.key.code = static_cast<sf::Keyboard::Key>(bindings.button[button]);
        g::input.processEvent(event);
    }

    std::set<int> held;
};

// Keypad digit to the buttons held, for a fighter facing positive x.
std::set<int> direction(char digit) {
    const int d = digit - '1';
    std::set<int> keys;
    if (d % 3 == 0) keys.insert(Button::Left);
    if (d % 3 == 2) keys.insert(Button::Right);
    if (d / 3 == 0) keys.insert(Button::Down);
    if (d / 3 == 2) keys.insert(Button::Up);
    return keys;
}

// A motion as frames of held buttons: one frame per direction, then the buttons together with
// the last direction. `hold` stays down throughout (down for a crouching normal).
std::vector<std::set<int>> typing(const std::string& motion, const std::set<int>& hold) {
    std::vector<std::set<int>> frames;
    std::set<int> last = hold;
    std::size_t i = 0;
    for (; i < motion.size() && std::isdigit(static_cast<unsigned char>(motion[i])); ++i) {
        last = direction(motion[i]);
        last.insert(hold.begin(), hold.end());
        frames.push_back(last);
    }
    std::set<int> press = last;
    for (; i < motion.size(); ++i) {
        static const std::string letters = "ABCDP";
        const auto at = letters.find(motion[i]);
        if (at != std::string::npos) press.insert(Button::A + int(at));
    }
    frames.push_back(press);
    return frames;
}

enum class Start { Standing, Crouching, Airborne, Chained, Impossible };

Start startOf(const Animation& a) {
    namespace c = MoveCategory;
    if (!a.customFrom.empty()) return Start::Chained;
    // A normal that starts from the crouch is a crouching normal; it also starts from standing
    // for down and its button on one frame, but its bare button standing is the standing normal's.
    if (a.from[c::Crouch] && a.category == c::Normal) return Start::Crouching;
    if (a.from[c::Stand] || a.from[c::WalkForwards] || a.from[c::WalkBackwards]) return Start::Standing;
    if (a.from[c::Crouch]) return Start::Crouching;
    if (a.from[c::Jump] || a.from[c::JumpForwards] || a.from[c::JumpBackwards]) return Start::Airborne;
    return Start::Impossible;
}

// The farthest distance, feet to feet, at which the move's first hit box still overlaps a
// standing opponent's hurt boxes (vertically too, unless the attacker will be in the air).
float rangeOf(const Animation& attack, const Animation& stand, bool airborne) {
    float range = 26;
    for (const Frame& k : attack.keyFrames) {
        if (k.hitBoxes.empty()) continue;
        const HitBox& hit = k.hitBoxes.front();
        for (const HurtBox& hurt : stand.keyFrames.front().hurtBoxes) {
            const bool level = hit.y - hit.h <= hurt.y && hurt.y - hurt.h <= hit.y;
            if (level || airborne) range = std::max(range, hit.x + hit.w + hurt.x + hurt.w - 4);
        }
        break;
    }
    return range;
}

// One attempt at a custom move in a match snapshot taken after the round intro.
class MoveTrial {
public:
    MoveTrial(Game& game, SeatKeys& keys, const Game::SaveState& fight)
        : game(game), keys(keys), fight(fight) {}

    struct Outcome {
        bool started = false;
        bool connected = false;
        bool ended = false;    // the attacker is back in control
        bool recovered = true; // the opponent is standing again
    };

    // `delay`: frames waited after the top of a jump before an air move is typed.
    Outcome run(int slot, int delay) {
        const Player& me = game.players[0];
        const Animation* root = rootOf(slot);
        if (!root) return {};
        const bool air = startOf(*root) == Start::Airborne;
        game.loadState(fight);
        // A chain is tried where every follow-up reaches the opponent reeling from the hit before.
        const Animation& stand = *game.players[1].getAnimation(Move::Stand);
        const Animation& reeling = *game.players[1].getAnimation(Move::StandCombo);
        float range = rangeOf(*root, stand, air);
        for (const Animation* a = me.getAnimation(slot); a && a != root; a = parentOf(*a))
            range = std::min(range, rangeOf(*a, reeling, air));
        game.players[0].state.position = {-60, 0};
        game.players[1].state.position = {-60 + range, 0};
        game.players[1].state.facing = -1;
        keys.frame(game, {});
        Outcome outcome;
        if (!perform(slot, delay)) return outcome;
        outcome.started = true;
        const Player& opponent = game.players[1];
        const int before = opponent.state.health;
        const std::string& name = me.config.moves[slot];
        for (int f = 0; f < 240 && me.config.moves[me.state.moveIndex] == name; ++f)
            keys.frame(game, {});
        outcome.connected = opponent.state.health < before;
        // Knocked down, launched or reeling, the opponent stands again; a lasting hit reaction
        // (a knock-down too long to finish) would leave it stuck.
        for (int f = 0;
             f < 240 && !(me.state.moveIndex == Move::Stand && opponent.state.moveIndex == Move::Stand); ++f)
            keys.frame(game, {});
        outcome.ended = me.state.moveIndex == Move::Stand;
        outcome.recovered = opponent.state.moveIndex == Move::Stand;
        return outcome;
    }

    // Starts `first`, then types `second`'s motion while it runs: true when `second` takes over
    // through a cancel window before `first` has ended.
    bool cancels(int first, int second) {
        const Player& me = game.players[0];
        game.loadState(fight);
        const float range =
            rangeOf(*me.getAnimation(first), *game.players[1].getAnimation(Move::Stand), false);
        game.players[0].state.position = {-60, 0};
        game.players[1].state.position = {-60 + range, 0};
        game.players[1].state.facing = -1;
        keys.frame(game, {});
        if (!perform(first, 0)) return false;
        for (const std::set<int>& down : typing(me.config.motions[second], {}))
            keys.frame(game, down);
        for (int f = 0; f < 60 && me.state.moveIndex == first; ++f)
            keys.frame(game, {});
        return me.state.moveIndex == second;
    }

private:
    int slotOf(const std::string& name) const {
        for (int s = Move::Custom00; s < Move::Total; ++s)
            if (game.players[0].config.moves[s] == name) return s;
        return -1;
    }

    const Animation* parentOf(const Animation& a) const {
        const int parent = slotOf(a.customFrom);
        return parent < 0 ? nullptr : game.players[0].getAnimation(parent);
    }

    // The move a chain begins with: it decides how the attack is set up.
    const Animation* rootOf(int slot) const {
        const Animation* a = game.players[0].getAnimation(slot);
        for (int guard = 0; a && !a->customFrom.empty() && guard < 8; ++guard)
            a = parentOf(*a);
        return a;
    }

    // Gets into the move's starting state, types its motion and waits for it to begin.
    bool perform(int slot, int delay) {
        const Player& me = game.players[0];
        const Animation* a = me.getAnimation(slot);
        std::set<int> hold;
        switch (startOf(*a)) {
        case Start::Impossible:
            return false;
        case Start::Chained: {
            const int parent = slotOf(a->customFrom);
            if (parent < 0 || !perform(parent, delay)) return false;
            const int startup = me.getAnimation(parent)->getStartup();
            for (int f = 0; f < 60 && me.state.moveIndex == parent && me.state.moveFrame <= startup; ++f)
                keys.frame(game, {});
            break;
        }
        case Start::Crouching:
            hold = {Button::Down};
            for (int f = 0; f < 4; ++f)
                keys.frame(game, hold);
            break;
        case Start::Airborne:
            keys.frame(game, {Button::Up});
            for (int f = 0; f < 80 && !(me.state.position.y > 0 && me.state.velocity.y < 0); ++f)
                keys.frame(game, {});
            for (int f = 0; f < delay; ++f)
                keys.frame(game, {});
            break;
        case Start::Standing:
            break;
        }
        for (const std::set<int>& down : typing(me.config.motions[slot], hold))
            keys.frame(game, down);
        // A chained move waits for its parent's cancel window; the others start at once. A move
        // bound to two motions may come out of either slot.
        const auto started = [&] { return me.config.moves[me.state.moveIndex] == me.config.moves[slot]; };
        for (int f = 0; f < 40 && !started(); ++f) {
            if (me.state.moveIndex == Move::Stand) return false;
            keys.frame(game, {});
        }
        return started();
    }

    Game& game;
    SeatKeys& keys;
    const Game::SaveState& fight;
};

// A mirror match of `fighter`, seat 0 on the keyboard, played up to the end of the intro.
void startFight(Game& game, const Player::Config& fighter, SeatKeys& keys) {
    game.players[0].seat = 0;
    game.players[0].setConfig(fighter);
    game.players[1].setConfig(fighter);
    game.init(2, 3, 99);
    while (game.state.timer > game.roundTime * 60)
        keys.frame(game, {});
}

TEST_F(ReadyMadeFighters, EveryMoveStartsFromItsMotionAndLandsAtItsRange) {
    SeatKeys keys;
    ASSERT_EQ(keys.bindings.index, 8) << "seat 0 is expected on the keyboard by default";
    for (std::size_t i = 0; i < roster.size(); ++i) {
        Game game;
        startFight(game, roster[i], keys);
        const Game::SaveState fight = game.saveState();
        MoveTrial trial(game, keys, fight);
        for (int slot = Move::Custom00; slot < Move::Total; ++slot) {
            const Animation* a = game.players[0].getAnimation(slot);
            if (!a) continue;
            const std::string what =
                "fighter " + std::to_string(i) + " " + a->name + " (" + roster[i].motions[slot] + ")";
            EXPECT_NE(startOf(*a), Start::Impossible) << what << " cannot start from any stance";
            // Air moves are tried at a few points of the fall, as a player times a jump-in.
            const bool air = startOf(*a) == Start::Airborne;
            MoveTrial::Outcome best;
            for (int delay : air ? std::vector<int>{0, 4, 8, 12, 16} : std::vector<int>{0}) {
                const MoveTrial::Outcome o = trial.run(slot, delay);
                best = o;
                if (best.connected) break;
            }
            EXPECT_TRUE(best.started) << what << " does not start";
            if (best.started) {
                EXPECT_TRUE(best.ended) << what << " never hands control back";
                EXPECT_TRUE(best.recovered) << what << " leaves the opponent unable to stand";
            }
            if (a->getStartup() >= 0) {
                EXPECT_TRUE(best.connected) << what << " does not land at its range";
            }
        }
    }
}

// The first slot holding a move of one of `categories` that starts from standing and has a
// cancel window, or -1.
int cancellable(const Player& p, std::initializer_list<int> categories) {
    for (int s = Move::Custom00; s < Move::Total; ++s) {
        const Animation* a = p.getAnimation(s);
        if (!a || startOf(*a) != Start::Standing) continue;
        if (std::find(categories.begin(), categories.end(), a->category) == categories.end()) continue;
        for (const Frame& k : a->keyFrames)
            if (k.cancel) return s;
    }
    return -1;
}

TEST_F(ReadyMadeFighters, SpecialsAndSupersCancelOutOfRecovery) {
    SeatKeys keys;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        Game game;
        startFight(game, roster[i], keys);
        const Game::SaveState fight = game.saveState();
        MoveTrial trial(game, keys, fight);
        const Player& me = game.players[0];
        const int normal = cancellable(me, {MoveCategory::Normal});
        const int special = cancellable(me, {MoveCategory::Special});
        ASSERT_GE(normal, int(Move::Custom00)) << "fighter " << i << " has no normal to cancel";
        int checked = 0;
        for (int slot = Move::Custom00; slot < Move::Total; ++slot) {
            const Animation* a = me.getAnimation(slot);
            if (!a || startOf(*a) != Start::Standing) continue;
            const std::string what = "fighter " + std::to_string(i) + " " + a->name;
            const bool special_or_super =
                a->category == MoveCategory::Special || a->category == MoveCategory::Super;
            if (special_or_super && a->from[MoveCategory::Normal]) {
                EXPECT_TRUE(trial.cancels(normal, slot))
                    << what << " does not cancel out of " << me.config.moves[normal];
                ++checked;
            }
            if (a->category == MoveCategory::Super && special >= 0) {
                EXPECT_TRUE(trial.cancels(special, slot))
                    << what << " does not cancel out of " << me.config.moves[special];
                ++checked;
            }
        }
        EXPECT_GT(checked, 0) << "fighter " << i << " has nothing that cancels";
    }
}

// The fighter of a never-saved slot: complete from the shipped stance animations, a light, a
// medium and a heavy normal and a throw for a few points, a costume the data set has, and every
// attack comes out of its motion and lands.
TEST_F(ReadyMadeFighters, TheBaseFighterCanFightAtOnce) {
    const PlayerConfig base = BaseFighter::make();
    EXPECT_EQ(BaseFighter::whatIsMissing(base, g::save.animationSource), std::vector<std::string>{});
    const int points = base.calculatePoints(g::save.animationSource);
    EXPECT_GE(points, 4);
    EXPECT_LE(points, 6);
    EXPECT_FALSE(base.clothes.empty());
    for (const PlayerConfig::Cloth& cloth : base.clothes)
        EXPECT_TRUE(std::filesystem::is_directory(shipped::dataDir() / "clothing" / cloth.name))
            << cloth.name;
    std::multiset<int> categories;
    for (int slot = Move::Custom00; slot < Move::Total; ++slot)
        if (const Animation* a = g::save.getAnimation(base.moves[slot])) categories.insert(a->category);
    EXPECT_EQ(categories, (std::multiset<int>{MoveCategory::Normal, MoveCategory::Normal,
                                              MoveCategory::Normal, MoveCategory::Grab}));

    SeatKeys keys;
    Game game;
    startFight(game, base, keys);
    const Game::SaveState fight = game.saveState();
    MoveTrial trial(game, keys, fight);
    for (int slot = Move::Custom00; slot < Move::Total; ++slot) {
        if (base.moves[slot].empty()) continue;
        const MoveTrial::Outcome o = trial.run(slot, 0);
        EXPECT_TRUE(o.started) << base.moves[slot] << " (" << base.motions[slot] << ") does not start";
        EXPECT_TRUE(o.connected) << base.moves[slot] << " does not land";
        EXPECT_TRUE(o.ended && o.recovered) << base.moves[slot];
    }
}

} // namespace
