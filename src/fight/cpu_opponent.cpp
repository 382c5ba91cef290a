#include "fight/cpu_opponent.h"

#include "fight/cpu_move_kinds.h"
#include "fight/game_state.h"
#include "fight/player_sim.h"

#include <algorithm>
#include <cmath>

namespace {
using CpuMoveKinds::isBlocking;
using CpuMoveKinds::isCustom;
using CpuMoveKinds::isStance;

constexpr float Gravity = 0.25f;
// Frames ahead over which another fighter's observed speed is carried on.
constexpr int SpeedHorizon = 12;
// How far another fighter is taken to reach before any of its attacks has been seen: about a
// jab's length, so that a fighter without attacks of its own still keeps its guard up.
constexpr float AssumedReach = 40;

bool isJump(int m) {
    return m == Move::Jump || m == Move::JumpForwards || m == Move::JumpBackwards;
}
} // namespace

CpuOpponent::CpuOpponent(const Game& game, int fighter, int level, uint64_t seed)
    : slot(std::clamp(fighter, 0, 3)), skill(CpuLevel::of(level)),
      random(seed ^ (static_cast<uint64_t>(std::clamp(fighter, 0, 3)) << 56)), table(game.players[slot]),
      probe(game.players[slot]) {
    observedReach = std::max(table.groundReach(), AssumedReach);
    // The other fighters' attacks are measured here, not on the frame one is first seen, so a
    // frame never pays for it; each is still only read while a fighter shows it.
    seenMoves.reserve(Move::Total * 4);
    for (int i = 0; i < std::min(game.playerCount, 4); i++) {
        if (i == slot) continue;
        for (int s = Move::Custom00; s < Move::Total; s++) {
            const Animation* a = game.players[i].getAnimation(s);
            const bool known = std::any_of(seenMoves.begin(), seenMoves.end(),
                                           [&](const CpuMoveTable::Entry& e) { return e.animation == a; });
            if (a && !known && seenMoves.size() < seenMoves.capacity())
                seenMoves.push_back(CpuMoveTable::measure(*a));
        }
    }
}

void CpuOpponent::forget() {
    tick = 0;
    sights.fill(Sight{});
    answer = Answer{};
    antiAirTried = false;
    antiAirGo = false;
    nextPoke = 0;
    planLength = 0;
    planAt = 0;
    planKind = Plan::None;
    planned = nullptr;
    combo = 0;
    comboFrom = nullptr;
    idleUntil = 0;
    guarding = Guard::None;
    guardUntil = 0;
    last = CpuKey{};
}

const CpuMoveTable::Entry* CpuOpponent::seenMove(const Animation* animation) {
    if (!animation) return nullptr;
    const CpuMoveTable::Entry* found = nullptr;
    for (const CpuMoveTable::Entry& e : seenMoves)
        if (e.animation == animation) found = &e;
    // Bounded: 25 attack slots for each of three other fighters.
    if (!found && seenMoves.size() < seenMoves.capacity()) {
        seenMoves.push_back(CpuMoveTable::measure(*animation));
        found = &seenMoves.back();
    }
    // How far the others reach is learnt from the attacks they show.
    if (found) observedReach = std::max(observedReach, found->reach);
    return found;
}

CpuOpponent::Body CpuOpponent::bodyOf(const Player& p) const {
    Body b;
    const Player::State& s = p.state;
    b.position = s.position;
    b.velocity = s.velocity;
    b.facing = s.facing < 0 ? -1 : 1;
    b.moveIndex = s.moveIndex;
    b.moveFrame = PlayerSim::shownFrame(s);
    b.airborne = s.position.y > 0;
    if (const Frame* key = PlayerSim::keyFrameAt(p.getAnimation(s.moveIndex), b.moveFrame)) {
        for (const HurtBox& h : key->hurtBoxes) {
            if (b.hurtCount >= static_cast<int>(b.hurt.size())) break;
            b.hurt[b.hurtCount++] = PlayerSim::toWorld(s, h);
        }
    }
    return b;
}

bool CpuOpponent::strikes(const CpuMoveTable::Entry& move, int delay, const Body& me,
                          const Body& them) const {
    const bool flying = move.stance == CpuMoveTable::Stance::Air || me.airborne;
    for (const CpuMoveTable::Strike& s : move.strikes) {
        for (const int f : {s.start, s.end - 1}) {
            const float t = static_cast<float>(delay + f);
            Vector2 own = me.position;
            if (flying) {
                own.x += me.velocity.x * t + static_cast<float>(me.facing) * s.carried.x;
                own.y = std::max(0.0f, me.position.y + me.velocity.y * t - Gravity * t * t / 2);
            } else {
                own += Vector2(static_cast<float>(me.facing) * s.carried.x, s.carried.y);
            }
            Rectangle box = s.box;
            if (me.facing < 0) box.x = -box.x - box.w;
            box.x += own.x;
            box.y += own.y;

            // The other fighter goes on at its observed speed; in the air it falls.
            const float hit = t + 1;
            Vector2 shift(them.velocity.x * std::min(hit, static_cast<float>(SpeedHorizon)), 0);
            if (them.airborne) {
                const float y = them.position.y + them.velocity.y * hit - Gravity * hit * hit / 2;
                shift.y = std::max(0.0f, y) - them.position.y;
            }
            for (int i = 0; i < them.hurtCount; i++) {
                Rectangle hurt = them.hurt[i];
                hurt.x += shift.x;
                hurt.y += shift.y;
                if (Real::rectangleInRectangle(box, hurt)) return true;
            }
        }
    }
    return false;
}

int CpuOpponent::typingDelay(const CpuMoveTable::Entry& move) const {
    int frames = move.typingFrames();
    if (!move.keys.empty() && move.keys.front().sameDirection(last) && (last.forward || last.up)) frames++;
    return std::max(0, frames - 1);
}

bool CpuOpponent::startPlan(const CpuMoveTable::Entry& move, Plan kind) {
    if (move.keys.empty() || move.keys.size() + 1 > plan.size()) return false;
    planLength = 0;
    // A direction still held from before would not be written again: let go of it first.
    if (move.keys.front().sameDirection(last) && (last.forward || last.up)) plan[planLength++] = CpuKey{};
    for (const CpuKey& key : move.keys)
        plan[planLength++] = key;
    planAt = 0;
    planKind = kind;
    planned = move.animation;
    return true;
}

Button::Flag CpuOpponent::emit(CpuKey key, const Body& me) {
    last = key;
    return key.toFlag(me.facing);
}

Button::Flag CpuOpponent::continuePlan(const Player& self, const Body& me) {
    CpuKey key = plan[planAt++];
    const bool final = planAt >= planLength;
    if (final && key.buttons && planned) {
        // Check what the move selection would make of it: a move other than the one meant (a
        // longer motion left in the history, a stance that changed) is not pressed.
        probe.state = self.state;
        const int m = self.state.moveIndex;
        if (!isCustom(m) && !isStance(m) && !isJump(m))
            probe.state.moveIndex = key.up < 0 ? Move::Crouch : Move::Stand;
        for (int i = Button::History - 1; i > 0; i--)
            probe.state.inputHistory[i] = probe.state.inputHistory[i - 1];
        probe.state.inputHistory[0] = key.toFlag(me.facing);
        PlayerSim::InputBuffer buffer;
        PlayerSim::buildInputBuffer(probe.state, buffer);
        const int chosen = PlayerSim::searchBestMove(probe, buffer.view());
        if (chosen < 0 || probe.getAnimation(chosen) != planned) key.buttons = 0;
    }
    if (final) {
        planKind = Plan::None;
        planLength = 0;
    }
    return emit(key, me);
}

Button::Flag CpuOpponent::think(const Game& game) {
    if (slot >= game.playerCount || game.state.matchOver || game.state.done) {
        forget();
        return {};
    }
    if (game.state.round != round) {
        round = game.state.round;
        forget();
    }
    if (game.inIntro() || game.state.roundResult != 0) {
        planLength = 0;
        planKind = Plan::None;
        last = CpuKey{};
        return {};
    }
    const Player& self = game.players[slot];
    const Player::Others others(game.players, static_cast<size_t>(game.playerCount));
    const int target = self.getTarget(others);
    if (target < 0 || !self.taggedIn(others)) return {};
    const Player& them = game.players[target];

    tick++;
    const size_t count = sights.size();
    Sight& now = sights[static_cast<size_t>(tick) % count];
    const Sight previous = sights[static_cast<size_t>(tick - 1) % count];
    now = {them.state.moveIndex, PlayerSim::shownFrame(them.state), them.state.position, true};
    // What it answers is what it saw `reaction` frames ago; nothing before it started looking.
    const int64_t back = std::min<int64_t>(skill.reaction, static_cast<int64_t>(count) - 1);
    const Sight seen = tick > back ? sights[static_cast<size_t>(tick - back) % count] : Sight{};

    const Body me = bodyOf(self);
    Body body = bodyOf(them);
    // What a player sees is how far the other moved since the last frame, walking included.
    if (previous.valid) body.velocity = now.position - previous.position;

    if (!isCustom(me.moveIndex)) {
        combo = 0;
        comboFrom = nullptr;
    }

    if (planKind != Plan::None) {
        // Struck while typing a follow-up: the combo is over.
        const bool struck = !isCustom(me.moveIndex) && !isStance(me.moveIndex) && !isBlocking(me.moveIndex) &&
                            !isJump(me.moveIndex);
        if (planKind == Plan::FollowUp && struck)
            planKind = Plan::None;
        else
            return continuePlan(self, me);
    }

    Button::Flag out;
    if (followUp(self, me, them, body, seen, out)) return out;
    if (punish(self, them, me, body, seen, out)) return out;
    if (defend(them, me, body, seen, out)) return out;
    if (antiAir(self, me, body, seen, out)) return out;
    if (me.airborne || isJump(me.moveIndex)) {
        if (airAttack(self, me, body, out)) return out;
        CpuKey drift;
        drift.forward = last.forward;
        return emit(drift, me);
    }
    if (!isStance(me.moveIndex)) {
        // Busy (an attack, a get-up): keep the direction, press nothing.
        CpuKey hold;
        hold.forward = last.forward;
        hold.up = last.up < 0 ? -1 : 0;
        return emit(hold, me);
    }
    if (guard(me, body, seen, true, out)) return out;
    // A poke aims at where the other was `reaction` frames ago: a slow eye whiffs more.
    Body late = body;
    if (seen.valid) {
        const Vector2 delta = seen.position - body.position;
        late.position = seen.position;
        late.velocity = {};
        late.moveIndex = seen.moveIndex;
        late.airborne = seen.position.y > 0;
        for (int i = 0; i < late.hurtCount; i++) {
            late.hurt[static_cast<size_t>(i)].x += delta.x;
            late.hurt[static_cast<size_t>(i)].y += delta.y;
        }
    }
    if (poke(self, me, late, out)) return out;
    if (guard(me, body, seen, false, out)) return out;
    return moveAround(me, body);
}
