#include "fight/training_session.h"

#include "fight/player_sim.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <algorithm>

const char* const TrainingSession::ResetPointName[ResetPoints] = {"centre", "left corner", "right corner",
                                                                  "round start"};

namespace {
// Where each reset point puts the player and the dummy (world x); they always face each other.
// Corners put the dummy against the wall, where corner combos are practised.
constexpr float WallX = StageBounds.x + StageBounds.w - 16;
constexpr float CornerGap = 70;
constexpr float CentreGap = 35;
struct Places {
    float player;
    float dummy;
};
constexpr Places Place[TrainingSession::ResetPoints] = {
    {-CentreGap, CentreGap},
    {-WallX + CornerGap, -WallX},
    {WallX - CornerGap, WallX},
    {-75, 75},
};
// The camera eases a tenth of the way per step; this many steps leave it where it settles.
constexpr int CameraSettleSteps = 240;

// The strongest hit box `attacker` shows now: the most one step can take off its opponent.
int32_t strongestHit(const Player& attacker) {
    const Frame* key = PlayerSim::keyFrameAt(attacker.getAnimation(attacker.state.moveIndex),
                                             PlayerSim::shownFrame(attacker.state));
    int32_t most = 0;
    if (key != nullptr)
        for (const HitBox& box : key->hitBoxes)
            most = std::max(most, box.damage);
    return most;
}

std::unique_ptr<Game> makeMatch(const Player::Config& fighter, const Player::Config& dummyFighter) {
    auto game = std::make_unique<Game>();
    game->players[TrainingSession::PlayerSlot].setConfig(fighter);
    game->players[TrainingSession::DummySlot].setConfig(dummyFighter);
    game->init(2);
    return game;
}

// The round call would announce a round that training never plays: stop it before it is heard.
void silenceRoundCall() {
    const sf::SoundBuffer* call = g::save.getSound("round_1");
    if (call != nullptr) g::audio.stopSounds(call);
}
} // namespace

TrainingSession::TrainingSession(const Player::Config& fighter, const Player::Config& dummyFighter,
                                 const TrainingSettings& startSettings, uint64_t seed)
    : settings(startSettings), match(makeMatch(fighter, dummyFighter)), dummy(*match, DummySlot, seed) {
    silenceRoundCall();
    saveResetPoints();
    reset(RoundStart);
}

void TrainingSession::saveResetPoints() {
    Game& game = *match;
    const Game::SaveState start = game.saveState();
    for (int point = 0; point < ResetPoints; point++) {
        game.loadState(start);
        Player::State& player = game.players[PlayerSlot].state;
        Player::State& other = game.players[DummySlot].state;
        player.position = {Place[point].player, 0};
        other.position = {Place[point].dummy, 0};
        player.facing = Place[point].player < Place[point].dummy ? 1 : -1;
        other.facing = -player.facing;
        for (int i = 0; i < CameraSettleSteps; i++)
            game.setCamera(game.players, game.playerCount);
        points[point] = {game.saveState(), g::video.camera};
    }
}

void TrainingSession::reset(ResetPoint point) {
    if (point < 0 || point >= ResetPoints) return;
    match->loadState(points[point].state);
    g::video.camera = points[point].camera;
    overlays.clearExchange();
    unhurt = {};
    dummy.stop();
    dummy.stopRecording();
}

void TrainingSession::holdClock() {
    // One step takes a frame off the clock: it then reads the first frame of the fight, forever.
    match->state.timer = match->fightSteps() + 1;
}

// A hit that could take the last of a fighter's health finds it refilled first.
void TrainingSession::refillHealth() {
    for (int f = 0; f < 2; f++) {
        Player::State& me = match->players[f].state;
        if (me.health < FullHealth && strongestHit(match->players[1 - f]) >= me.health)
            me.health = FullHealth;
    }
}

void TrainingSession::step(Button::Flag pad) {
    // Between steps the clock reads the first frame of the fight, so a computer dummy thinks it
    // is fighting; holdClock sets it back one frame just before the step takes that frame off.
    match->state.timer = match->fightSteps();
    Game& game = *match;
    Player& player = game.players[PlayerSlot];
    Player& other = game.players[DummySlot];
    Button::Flag playerInput = pad;
    Button::Flag dummyInput;
    if (dummy.recording()) {
        // The player drives the dummy; the player's own fighter stands still meanwhile.
        dummyInput = dummy.recordFrame(pad, other.state.facing, settings);
        playerInput = Button::Flag();
    } else {
        dummyInput = dummy.think(game, settings);
    }
    refillHealth();

    player.input = playerInput;
    other.input = dummyInput;
    given = {playerInput, dummyInput};
    overlays.beforeStep(game, playerInput, dummyInput);
    holdClock();
    game.advanceFrame();
    afterStep();
}

void TrainingSession::afterStep() {
    overlays.afterStep(*match);
    for (int f = 0; f < 2; f++) {
        const Player& me = match->players[f];
        const bool hurt = me.state.health < overlays.healthBefore(f) ||
                          FrameMeter::classify(me).kind == FrameKind::HitStun;
        unhurt[f] = hurt ? 0 : std::min(unhurt[f] + 1, RefillFrames);
        if (unhurt[f] == RefillFrames) match->players[f].state.health = FullHealth;
    }
}

void TrainingSession::startRecording(int slot) {
    dummy.startRecording(slot, settings);
}

void TrainingSession::stopRecording() {
    dummy.stopRecording();
}

void TrainingSession::playRecording() {
    if (!dummy.recording()) dummy.playNow(settings);
}

int TrainingSession::recordedFrames() const {
    const int slot = dummy.recordingSlot();
    if (slot < 0) return 0;
    return static_cast<int>(settings.recordings[static_cast<size_t>(slot)].size());
}
