// The computer opponent's choices of a frame, tried by priority from CpuOpponent::think: chain
// a follow-up into a move that hit, punish a move left open, block what comes, anti-air a jump,
// attack from a jump, poke with a move that reaches, else move about.

#include "fight/cpu_opponent.h"

#include "fight/cpu_move_kinds.h"
#include "fight/player_sim.h"

#include <algorithm>
#include <cmath>

namespace {
using CpuMoveKinds::isBlocking;
using CpuMoveKinds::isCustom;
using CpuMoveKinds::isStance;

constexpr float StageEdge = 330;
// Room added around a seen attack's reach before it counts as a threat.
constexpr float ThreatMargin = 14;

bool isDown(int m) {
    return m == Move::KnockDown || m == Move::GetUp || m == Move::JumpCombo;
}
bool inHitStun(const Player& p) {
    const int m = p.state.moveIndex;
    return (m == Move::StandCombo || m == Move::CrouchCombo) && p.state.stun > 0;
}
bool grounded(CpuMoveTable::Stance s) {
    return s == CpuMoveTable::Stance::Standing || s == CpuMoveTable::Stance::Crouching;
}
CpuKey blockKey() {
    CpuKey key;
    key.forward = -1;
    key.up = -1;
    return key;
}
int lastActiveEnd(const CpuMoveTable::Entry& e) {
    int end = 0;
    for (const CpuMoveTable::Strike& s : e.strikes)
        end = std::max(end, s.end);
    return end;
}
} // namespace

// The choices made once about an opponent's move: whether to block it and whether to punish it.
CpuOpponent::Answer& CpuOpponent::answerTo(const Body& body) {
    if (answer.moveIndex != body.moveIndex || body.moveFrame < answer.lastFrame) {
        answer.moveIndex = body.moveIndex;
        answer.block = random.percent(skill.blockRate);
        answer.punish = random.percent(skill.punishRate);
    }
    answer.lastFrame = body.moveFrame;
    return answer;
}

bool CpuOpponent::followUp(const Player& self, const Body& me, const Player& them, const Body& body,
                           const Sight& seen, Button::Flag& out) {
    // Only once the hit has been seen: the hit stop gives a quick eye the time to confirm it.
    const bool seenReeling = seen.moveIndex == Move::StandCombo || seen.moveIndex == Move::CrouchCombo;
    if (!isCustom(me.moveIndex) || combo >= skill.comboLength || !inHitStun(them) || !seenReeling)
        return false;
    const Animation* current = self.getAnimation(me.moveIndex);
    if (!current || comboFrom == current) return false;
    const CpuMoveTable::Entry* from = nullptr;
    for (const CpuMoveTable::Entry& e : table.moves())
        if (e.animation == current) from = &e;
    if (!from || from->followUps.empty()) return false;
    // Typing goes on through the hit stop, the move's frames do not.
    const int frozen = std::abs(self.state.freeze);
    const CpuMoveTable::Entry* best = nullptr;
    for (const CpuMoveTable::FollowUp& f : from->followUps) {
        const CpuMoveTable::Entry& next = table.moves()[static_cast<size_t>(f.move)];
        const int ready = me.moveFrame + std::max(0, typingDelay(next) - frozen);
        int at = -1;
        for (const int c : from->cancelFrames) {
            if (c >= std::max(ready, f.earliest) && c <= f.latest) {
                at = c;
                break;
            }
        }
        if (at < 0) continue;
        if (!strikes(next, at - me.moveFrame + frozen, me, body)) continue;
        if (!best || next.damage > best->damage) best = &next;
    }
    // Marked even when nothing fits, so the search runs once per move.
    comboFrom = current;
    if (!best || !startPlan(*best, Plan::FollowUp)) return false;
    combo++;
    out = continuePlan(self, me);
    return true;
}

bool CpuOpponent::punish(const Player& self, const Player& them, const Body& me, const Body& body,
                         const Sight& seen, Button::Flag& out) {
    // Recognised: the move was already showing `reaction` frames ago.
    if (!isCustom(body.moveIndex) || seen.moveIndex != body.moveIndex || body.airborne) return false;
    const CpuMoveTable::Entry* move = seenMove(them.getAnimation(body.moveIndex));
    if (!move || body.moveFrame < lastActiveEnd(*move)) return false;
    if (!answerTo(body).punish) return false;
    const bool free = isStance(me.moveIndex) && !me.airborne;
    const bool blocking = isBlocking(me.moveIndex);
    if (!free && !blocking) return false;
    // Open until its last frame, and the frame after, on which it stands again.
    const int open = move->frameCount - body.moveFrame + 1;
    const int wait = blocking ? self.state.stun + 1 : 0;
    const CpuMoveTable::Entry* best = nullptr;
    bool later = false;
    for (const CpuMoveTable::Entry& e : table.moves()) {
        if (!grounded(e.stance) || e.strikes.empty()) continue;
        const int delay = std::max(typingDelay(e), wait);
        if (delay + e.startup + 1 > open) continue;
        if (!strikes(e, delay, me, body)) continue;
        if (best && e.damage + (e.knockdown ? 4 : 0) <= best->damage + (best->knockdown ? 4 : 0)) continue;
        best = &e;
        later = typingDelay(e) < wait;
    }
    if (!best) return false;
    if (later) {
        // Still in block stun: keep blocking and start typing when it is short enough.
        out = emit(blockKey(), me);
        return true;
    }
    if (!startPlan(*best, Plan::Attack)) return false;
    out = continuePlan(self, me);
    return true;
}

bool CpuOpponent::defend(const Player& them, const Body& me, const Body& body, const Sight& seen,
                         Button::Flag& out) {
    const bool canBlock = (isStance(me.moveIndex) || isBlocking(me.moveIndex)) && !me.airborne;
    if (!canBlock) return false;
    const float gap = std::abs(body.position.x - me.position.x);
    if (isCustom(body.moveIndex) && seen.moveIndex == body.moveIndex) {
        // An attack seen coming: block it when one of its strikes still to come can reach.
        if (const CpuMoveTable::Entry* move = seenMove(them.getAnimation(body.moveIndex))) {
            bool threat = false;
            for (const CpuMoveTable::Strike& s : move->strikes) {
                if (s.end <= body.moveFrame) continue;
                const float reach = s.carried.x + s.box.x + s.box.w;
                threat = threat || gap <= reach + ThreatMargin;
            }
            if (threat && answerTo(body).block) {
                out = emit(blockKey(), me);
                return true;
            }
        }
    }
    if (isBlocking(me.moveIndex)) {
        // More hits may follow the one blocked.
        out = emit(blockKey(), me);
        return true;
    }
    return false;
}

bool CpuOpponent::guard(const Body& me, const Body& body, const Sight& seen, bool beforePoke,
                        Button::Flag& out) {
    // The other was in reach when last seen and could attack: guard now and then. A guard
    // either holds back instead of poking, or fills the time between pokes; the more it blocks,
    // the more often it is the first.
    const float gap = std::abs(seen.position.x - me.position.x);
    const bool dangerous = !isDown(body.moveIndex) && !isBlocking(body.moveIndex) &&
                           body.moveIndex != Move::StandCombo && body.moveIndex != Move::CrouchCombo;
    if (!seen.valid || gap > observedReach + ThreatMargin || !dangerous) {
        guarding = Guard::None;
        return false;
    }
    if (tick >= guardUntil) {
        const int rate = skill.blockRate;
        const int r = random.below(100);
        guarding = r < rate * rate * rate / 10000 ? Guard::First
                   : r < rate                     ? Guard::BetweenPokes
                                                  : Guard::None;
        guardUntil = tick + 6 + random.below(12);
    }
    if (guarding == Guard::None || (beforePoke && guarding != Guard::First)) return false;
    out = emit(blockKey(), me);
    return true;
}

bool CpuOpponent::antiAir(const Player& self, const Body& me, const Body& body, const Sight& seen,
                          Button::Flag& out) {
    // A jump is recognised once it was already in the air `reaction` frames ago.
    if (!body.airborne || !(seen.position.y > 0)) {
        antiAirTried = false;
        return false;
    }
    if (!isStance(me.moveIndex) || me.airborne) return false;
    if (!antiAirTried) {
        antiAirTried = true;
        antiAirGo = random.percent(skill.punishRate);
    }
    if (!antiAirGo) return false;
    const CpuMoveTable::Entry* best = nullptr;
    for (const CpuMoveTable::Entry& e : table.moves()) {
        if (!grounded(e.stance) || !strikes(e, typingDelay(e), me, body)) continue;
        if (!best || e.damage > best->damage) best = &e;
    }
    if (!best || !startPlan(*best, Plan::Attack)) return false;
    out = continuePlan(self, me);
    return true;
}

bool CpuOpponent::airAttack(const Player& self, const Body& me, const Body& body, Button::Flag& out) {
    if (std::abs(body.position.x - me.position.x) > observedReach * 3) return false;
    const CpuMoveTable::Entry* best = nullptr;
    for (const CpuMoveTable::Entry& e : table.moves()) {
        if (e.stance != CpuMoveTable::Stance::Air || !strikes(e, typingDelay(e), me, body)) continue;
        if (!best || e.damage > best->damage) best = &e;
    }
    if (!best || !startPlan(*best, Plan::Attack)) return false;
    out = continuePlan(self, me);
    return true;
}

bool CpuOpponent::poke(const Player& self, const Body& me, const Body& body, Button::Flag& out) {
    if (tick < nextPoke) return false;
    // A move left open on block is thrown only at an opponent who cannot block it now.
    const bool open = !isStance(body.moveIndex) && !isBlocking(body.moveIndex);
    // A throw is blocked like any hit: it is for an opponent standing still, not one holding back.
    const bool still = body.moveIndex == Move::Stand || body.moveIndex == Move::Crouch;
    int total = 0;
    std::array<const CpuMoveTable::Entry*, Move::Total> candidates{};
    int count = 0;
    for (const CpuMoveTable::Entry& e : table.moves()) {
        if (!grounded(e.stance) || e.strikes.empty()) continue;
        if (e.grab && !still && !open) continue;
        if (!e.grab && e.onBlock < -6 && !open && !random.percent(5)) continue;
        if (!strikes(e, typingDelay(e), me, body)) continue;
        candidates[static_cast<size_t>(count++)] = &e;
        total += std::max(1, e.damage);
    }
    // A slower eye also decides more slowly what to throw next.
    nextPoke = tick + 8 + skill.reaction / 2 + random.below(30 + skill.reaction);
    if (count == 0) return false;
    int pick = random.below(total);
    const CpuMoveTable::Entry* chosen = candidates[0];
    for (int i = 0; i < count; i++) {
        pick -= std::max(1, candidates[static_cast<size_t>(i)]->damage);
        if (pick < 0) {
            chosen = candidates[static_cast<size_t>(i)];
            break;
        }
    }
    if (!startPlan(*chosen, Plan::Attack)) return false;
    out = continuePlan(self, me);
    return true;
}

Button::Flag CpuOpponent::moveAround(const Body& me, const Body& body) {
    const float gap = std::abs(body.position.x - me.position.x);
    const float range = observedReach;
    if (tick >= idleUntil) {
        const int r = random.below(100);
        if (gap > range + 40)
            idle = r < 70 ? Idle::Approach : r < 80 ? Idle::Jump : r < 90 ? Idle::Crouch : Idle::Retreat;
        else if (gap > range)
            idle = r < 55 ? Idle::Approach : r < 75 ? Idle::Retreat : r < 90 ? Idle::Crouch : Idle::Jump;
        else
            idle = r < 35 ? Idle::Retreat : r < 65 ? Idle::Approach : r < 90 ? Idle::Crouch : Idle::Stand;
        idleUntil = tick + 8 + random.below(20);
    }
    // Backing into the edge of the stage gets nowhere: walk out instead.
    const float behind = me.position.x * static_cast<float>(-me.facing);
    if (idle == Idle::Retreat && behind > StageEdge) idle = Idle::Approach;
    CpuKey key;
    switch (idle) {
    case Idle::Approach:
        key.forward = 1;
        break;
    case Idle::Retreat:
        key.forward = -1;
        break;
    case Idle::Crouch:
        key.up = -1;
        break;
    case Idle::Jump:
        key.forward = 1;
        key.up = 1;
        // One press jumps; then drift towards the other.
        idle = Idle::Approach;
        break;
    case Idle::Stand:
        break;
    }
    return emit(key, me);
}
