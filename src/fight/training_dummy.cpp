/*
 * Picks a training dummy's button presses each frame. think first updates what the dummy has
 * observed: stun, leaving a block or get-up, or a new attack. It then takes the first that applies
 * of: a recorded playback in progress, a typed move in progress, the computer opponent, a due
 * reaction, a looping playback, or a standing stance that may guard. Recordings are stored
 * relative to facing, so a recording plays back mirrored to whichever side the dummy faces.
 */
#include "fight/training_dummy.h"

#include "fight/frame_meter.h"
#include "fight/game_state.h"
#include "fight/player_sim.h"

#include <algorithm>

namespace {
constexpr uint32_t LeftBit = 1u << Button::Left;
constexpr uint32_t RightBit = 1u << Button::Right;

bool leavesStun(int32_t move) {
    return move == Move::StandBlock || move == Move::CrouchBlock || move == Move::GetUp;
}
} // namespace

TrainingDummy::TrainingDummy(const Game& game, int dummySlot, uint64_t seed)
    : slot(std::clamp(dummySlot, 0, 3)), random(seed), table(game.players[slot]) {}

// A facing of zero or more returns the word unchanged. A negative facing swaps the Left and Right
// bits, so a word holding only Left comes back holding only Right.
uint32_t TrainingDummy::toFacing(Button::Flag flag, int facing) {
    const uint32_t word = flag.toWord();
    if (facing >= 0) return word;
    const uint32_t sides = word & (LeftBit | RightBit);
    const uint32_t swapped = (sides & LeftBit ? RightBit : 0) | (sides & RightBit ? LeftBit : 0);
    return (word & ~(LeftBit | RightBit)) | swapped;
}

Button::Flag TrainingDummy::fromFacing(uint32_t word, int facing) {
    // Swapping the sides is its own inverse.
    return Button::Flag::fromWord(toFacing(Button::Flag::fromWord(word), facing));
}

// An attacker threatens while the keyframe it currently shows has at least one hit box.
bool TrainingDummy::threatens(const Player& attacker) {
    const Frame* key = PlayerSim::keyFrameAt(attacker.getAnimation(attacker.state.moveIndex),
                                             PlayerSim::shownFrame(attacker.state));
    return key != nullptr && !key->hitBoxes.empty();
}

void TrainingDummy::observe(const Player& me, const Player& them, const TrainingSettings& settings) {
    const FrameCell cell = FrameMeter::classify(me);
    // Being hit arms the guard used for guarding after the first hit. calm counts frames spent in
    // neither hit stun nor block stun, and CalmFrames of them disarm it.
    if (cell.kind == FrameKind::HitStun) guardArmed = true;
    calm = cell.kind == FrameKind::HitStun || cell.kind == FrameKind::BlockStun ? 0 : calm + 1;
    if (calm >= CalmFrames) guardArmed = false;

    // The first frame on which it can act again after blocking or getting up.
    if (me.state.freeze == 0) {
        if (cell.kind == FrameKind::Free && leavesStun(previousMove))
            reactionDue = settings.reaction != TrainingSettings::DoNothing;
        // previousMove is updated only on unfrozen frames, so the move held through a freeze is
        // still the one compared when it ends.
        previousMove = me.state.moveIndex;
    }

    // A random guard decides once per attack, when its hit boxes first show.
    const bool threat = threatens(them);
    // The coin is flipped only when a threat begins, so each attack is either blocked throughout
    // or not at all.
    if (threat && !threatBefore) blockThisThreat = random.percent(50);
    threatBefore = threat;
}

bool TrainingDummy::guarding(const Player& them, const TrainingSettings& settings) const {
    if (!threatens(them)) return false;
    switch (settings.guard) {
    case TrainingSettings::GuardAll:
        return true;
    case TrainingSettings::GuardAfterFirstHit:
        return guardArmed;
    case TrainingSettings::GuardRandom:
        return blockThisThreat;
    default:
        return false;
    }
}

Button::Flag TrainingDummy::standing(const Player& me, const Player& them,
                                     const TrainingSettings& settings) const {
    // Holding back blocks only while an attack can land, so the dummy does not walk away.
    CpuKey key;
    const bool guard = guarding(them, settings);
    if (guard) key.forward = -1;
    // Crouch holds down even while guarding; jump is held only when not guarding.
    if (settings.stance == TrainingSettings::Crouch) key.up = -1;
    if (settings.stance == TrainingSettings::Jump && !guard) key.up = 1;
    return key.toFlag(me.state.facing);
}

Button::Flag TrainingDummy::react(const Player& me, const TrainingSettings& settings) {
    if (settings.reaction == TrainingSettings::DoRecording) {
        startPlayback(settings, false);
        return playing() ? nextRecorded(settings, me.state.facing) : Button::Flag();
    }
    const CpuMoveTable::Entry* move = table.bySlot(settings.reactionMove);
    if (move == nullptr || move->keys.empty()) return {};
    typing = move->keys;
    // typing[0] is returned now, so think continues from index 1 on the following frames.
    typeAt = 1;
    return typing[0].toFlag(me.state.facing);
}

Button::Flag TrainingDummy::think(const Game& game, const TrainingSettings& settings) {
    const Player& me = game.players[slot];
    // The opponent is player 1, or player 0 when the dummy sits in slot 0.
    const Player& them = game.players[slot == 0 ? 1 : 0];
    observe(me, them, settings);

    if (playing()) return nextRecorded(settings, me.state.facing);
    if (typeAt < typing.size()) return typing[typeAt++].toFlag(me.state.facing);

    if (settings.control == TrainingSettings::Computer) {
        // The computer opponent is rebuilt when there is none or the level changed, seeded from
        // the dummy's own random sequence.
        if (!computer || computerLevel != settings.cpuLevel) {
            computer = std::make_unique<CpuOpponent>(game, slot, settings.cpuLevel, random.next());
            computerLevel = settings.cpuLevel;
        }
        // Under computer control, any pending reaction is dropped.
        reactionDue = false;
        return computer->think(game);
    }
    if (reactionDue) {
        reactionDue = false;
        return react(me, settings);
    }
    if (settings.control == TrainingSettings::Playback && settings.playbackLoop) {
        startPlayback(settings, true);
        if (playing()) return nextRecorded(settings, me.state.facing);
    }
    return standing(me, them, settings);
}

Button::Flag TrainingDummy::nextRecorded(const TrainingSettings& settings, int facing) {
    const std::vector<uint32_t>& frames = settings.recordings[static_cast<size_t>(playSlot)];
    // When playAt is past the recording, the press is empty.
    const Button::Flag flag = playAt < frames.size() ? fromFacing(frames[playAt], facing) : Button::Flag();
    playAt++;
    // Past the last frame: a loop starts over (a random slot is drawn again), anything else ends.
    if (playAt >= frames.size()) {
        playSlot = -1;
        if (playLoop && settings.control == TrainingSettings::Playback) startPlayback(settings, true);
    }
    return flag;
}

void TrainingDummy::startPlayback(const TrainingSettings& settings, bool loop) {
    int chosen = settings.playbackSlot;
    // Draws a random slot from the non-empty recordings; with none recorded, nothing plays.
    if (chosen == TrainingSettings::RandomSlot) {
        int recorded[TrainingSettings::RecordingSlots];
        int count = 0;
        for (int s = 0; s < TrainingSettings::RecordingSlots; s++)
            if (!settings.recordings[s].empty()) recorded[count++] = s;
        chosen = count == 0 ? -1 : recorded[random.below(count)];
    }
    if (chosen < 0 || chosen >= TrainingSettings::RecordingSlots || settings.recordings[chosen].empty()) {
        playSlot = -1;
        return;
    }
    playSlot = chosen;
    playAt = 0;
    playLoop = loop;
    // Starting a playback cancels any move still being typed.
    typing.clear();
    typeAt = 0;
}

void TrainingDummy::playNow(const TrainingSettings& settings) {
    startPlayback(settings, false);
}

void TrainingDummy::startRecording(int recording, TrainingSettings& settings) {
    if (recording < 0 || recording >= TrainingSettings::RecordingSlots) return;
    stop();
    recordSlot = recording;
    settings.recordings[recording].clear();
}

Button::Flag TrainingDummy::recordFrame(Button::Flag pad, int facing, TrainingSettings& settings) {
    if (!recording()) return pad;
    std::vector<uint32_t>& frames = settings.recordings[static_cast<size_t>(recordSlot)];
    // Stored facing-relative through toFacing. Recording stops by itself once RecordingFrames
    // frames are held.
    frames.push_back(toFacing(pad, facing));
    if (static_cast<int>(frames.size()) >= TrainingSettings::RecordingFrames) stopRecording();
    return pad;
}

void TrainingDummy::stop() {
    // Clears playback, typing and all observed state, so the dummy starts with no reaction due and
    // no guard armed.
    playSlot = -1;
    playAt = 0;
    typing.clear();
    typeAt = 0;
    reactionDue = false;
    guardArmed = false;
    calm = 0;
    previousMove = -1;
    threatBefore = false;
}
