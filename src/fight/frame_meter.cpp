/*
 * Sorts each fighter's shown frame into a kind and records the two fighters' kinds into a ring of
 * cells, one exchange at a time. classify maps the shown move to a kind, splitting moves from
 * Custom00 up into startup, active and recovery by where their hit-box keyframes lie. After each
 * step record calls classify for both fighters, starts an exchange on the first busy frame and
 * ends it when both are free again, turning the frames on which each became free into the
 * advantage. record, cell and clear share the ring, its start and count, and the frame counter.
 */
#include "fight/frame_meter.h"

#include "fight/game_state.h"
#include "fight/player_sim.h"

const char* const FrameKind::String[FrameKind::Total + 1] = {"free",     "startup",    "active", "recovery",
                                                             "hit stun", "block stun", "Total"};

namespace {
// Where an attack stands on `frame`: before its first keyframe with hit boxes it starts up, on one
// it is active, after it recovers. A move without any hit box is all recovery.
uint8_t attackPhase(const Animation& animation, int frame) {
    const Animation::Position at = animation.locate(frame);
    bool activeSeen = false;
    // Keyframes are walked in order, so an active keyframe before the shown one turns a later
    // keyframe without hit boxes into recovery; an index that matches no keyframe falls through as
    // recovery.
    for (int k = 0; k < animation.getKeyFrameCount(); k++) {
        const bool active = !animation.keyFrames[k].hitBoxes.empty();
        if (k == at.index) {
            if (active) return FrameKind::Active;
            return activeSeen ? FrameKind::Recovery : FrameKind::Startup;
        }
        activeSeen = activeSeen || active;
    }
    return FrameKind::Recovery;
}
} // namespace

FrameCell FrameMeter::classify(const Player& fighter) {
    const Player::State& s = fighter.state;
    const int frame = PlayerSim::shownFrame(s);
    const Animation* animation = fighter.getAnimation(s.moveIndex);
    const Frame* key = PlayerSim::keyFrameAt(animation, frame);
    FrameCell cell;
    // A frame with no keyframe at all also counts as invulnerable.
    cell.invulnerable = key == nullptr || key->hurtBoxes.empty();
    switch (s.moveIndex) {
    case Move::StandBlock:
    case Move::CrouchBlock:
        cell.kind = FrameKind::BlockStun;
        break;
    case Move::StandCombo:
    case Move::CrouchCombo:
    case Move::JumpCombo:
    case Move::KnockDown:
    case Move::GetUp:
        cell.kind = FrameKind::HitStun;
        break;
    case Move::Taunt:
    case Move::TagIn:
    case Move::TagOut:
        cell.kind = FrameKind::Recovery;
        break;
    default:
        // A move from Custom00 up without an animation is shown as free.
        if (s.moveIndex >= Move::Custom00 && animation != nullptr)
            cell.kind = attackPhase(*animation, frame);
        else
            cell.kind = FrameKind::Free;
        break;
    }
    // Struck and shaking in hit stop: stunned, whatever the move shown.
    if (s.freeze < 0 && cell.kind == FrameKind::Free) cell.kind = FrameKind::HitStun;
    return cell;
}

void FrameMeter::record(const Game& game) {
    record(game.players[0], game.players[1]);
}

void FrameMeter::record(const Player& first, const Player& second) {
    // Hit stop: nobody moved on this frame.
    if (first.state.freeze != 0 && second.state.freeze != 0) return;
    const FrameCell now[2] = {classify(first), classify(second)};
    const bool bothFree = now[0].kind == FrameKind::Free && now[1].kind == FrameKind::Free;
    // Clearing here drops the last exchange's cells but keeps lastAdvantage, so that advantage
    // stays readable until the next exchange ends.
    if (!running) {
        if (bothFree) return;
        clear();
        running = true;
    }
    // Once the ring is full, the new cell overwrites the oldest slot and start moves past it, so
    // index count - 1 is still the newest cell.
    const int slot = (start + count) % Cells;
    if (count < Cells)
        count++;
    else
        start = (start + 1) % Cells;
    for (int f = 0; f < 2; f++) {
        cells[f][slot] = now[f];
        // Index count - 2 is the previous frame's cell, so freeSince records only the frame on
        // which a free run begins.
        const bool wasFree = frame > 0 && cell(f, count - 2).kind == FrameKind::Free;
        if (now[f].kind == FrameKind::Free && !wasFree) freeSince[f] = frame;
    }
    frame++;
    if (bothFree) {
        running = false;
        // For example, if the first fighter is free from frame 10 and the second from frame 13,
        // the advantage is 13 - 10 = +3.
        lastAdvantage = static_cast<int>(freeSince[1] - freeSince[0]);
    }
}

void FrameMeter::clear() {
    start = 0;
    count = 0;
    frame = 0;
    running = false;
    freeSince = {};
}

FrameCell FrameMeter::cell(int fighter, int index) const {
    // An out-of-range fighter or index gives a default cell: free and not invulnerable.
    if (fighter < 0 || fighter > 1 || index < 0 || index >= count) return {};
    return cells[fighter][(start + index) % Cells];
}

std::string FrameMeter::advantageText(int frames) {
    if (frames > 0) return "+" + std::to_string(frames);
    if (frames < 0) return "\xE2\x88\x92" + std::to_string(-frames);
    return "0";
}
