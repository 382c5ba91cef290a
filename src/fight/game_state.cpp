/*
 * Runs the match: setup, the per-step rules, the camera and the rollback snapshot. init fixes the
 * player count and teams and calls resetGame, which clears the score and calls resetRound to place
 * the fighters, start the music and play the round call. advanceFrame is the step: it counts the
 * timer down, then either runs the rematch vote or simulates at full or half speed, moves the
 * camera, decides knock-outs and time-ups, and calls announce. saveState, loadState and
 * snapshotChecksum let a rollback session copy, restore and compare the match state.
 */
#include "fight/game_state.h"

#include "fight/player_sim.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// During slow motion only even counts simulate, so these 120 steps play 60 simulated steps at half
// speed.
constexpr int SlowMotionSteps = 120;
constexpr float ViewWidth = 256;
// The window is not open (tests, tools): keep a 16:9 view so the camera stays finite.
constexpr float ClosedViewHeight = 144;

void playCall(const std::string& name) {
    g::audio.playSound(g::save.getSound(name), false);
}

// This picks a track from std::rand, which is not part of the snapshot. It only chooses which
// music plays.
const char* pickTrack(const char* a, const char* b) {
    return std::rand() % 2 == 0 ? a : b;
}
} // namespace

void Game::init(int newPlayerCount, int newRoundsToWin, int newRoundTime) {
    // Counts above 4 are cut to the four player slots. Teams are set only for 2 players (one each)
    // and 4 players (pairs). Any other count keeps each fighter's existing team.
    playerCount = std::clamp(newPlayerCount, 0, 4);
    roundsToWin = newRoundsToWin;
    roundTime = newRoundTime;
    for (int i = 0; i < playerCount; i++) {
        players[i].id = i;
        if (playerCount == 2)
            players[i].team = i;
        else if (playerCount == 4)
            players[i].team = i / 2;
        players[i].resolveMoves();
    }
    resetGame();
}

void Game::resetGame() {
    // A fresh State zeroes the wins, the round and the music flags, so resetRound below starts
    // round 1 and picks the opening music again.
    state = State();
    for (int i = 0; i < playerCount; i++)
        state.rematch[i] = 0;
    resetRound();
}

void Game::resetRound() {
    state.round += 1;
    // With the default 99-second round this is (99 + 3)·60 = 6120 steps, three seconds of intro
    // before the fight.
    state.timer = roundStartTimer();
    state.roundResult = 0;
    state.slowMotion = 0;
    state.endAnnounced = false;
    state.fightAnnounced = false;

    struct Start {
        float x;
        int32_t facing;
    };
    static constexpr Start Duel[] = {{-75, 1}, {75, -1}};
    static constexpr Start Tag[] = {{-75, 1}, {-25, 1}, {75, -1}, {25, -1}};
    for (int i = 0; i < playerCount; i++) {
        players[i].state = Player::State();
        // With four players, team 0 starts at −75 and −25 facing right and team 1 at 75 and 25
        // facing left. Two players start at ±75. Any third fighter stands at 0 facing right.
        const Start start = playerCount == 4 ? Tag[i] : (i < 2 ? Duel[i] : Start{0, 1});
        players[i].state.position = {start.x, 0};
        players[i].state.facing = start.facing;
    }
    // Whole copies once per round; a step then refreshes only what changes.
    for (int i = 0; i < 4; i++)
        others[i] = players[i];

    Camera& camera = g::video.camera;
    const sf::Vector2u window = g::video.getSize();
    camera.w = ViewWidth;
    // The view height follows the window's aspect ratio. A 1280×720 window gives 256·720/1280 =
    // 144.
    camera.h = window.x > 0 && window.y > 0
                   ? ViewWidth * static_cast<float>(window.y) / static_cast<float>(window.x)
                   : ClosedViewHeight;
    camera.x = -ViewWidth / 2;

    // With roundsToWin 3 the match point is 2 wins. The final track starts the first round either
    // team reaches it and then plays once per match, because the flags last until resetGame.
    const int matchPoint = roundsToWin - 1;
    const bool anyMatchPoint = state.wins[0] == matchPoint || state.wins[1] == matchPoint;
    if (anyMatchPoint && !state.finalMusicStarted) {
        g::audio.playMusic(g::save.getMusic(pickTrack("Exhilarate", "Ready Aim Fire")));
        state.finalMusicStarted = true;
    } else if (!state.musicStarted) {
        g::audio.playMusic(g::save.getMusic(pickTrack("Metalmania", "Rocket Power")));
        state.musicStarted = true;
    }

    // When both teams sit on match point the final-round call replaces the numbered one.
    if (state.wins[0] == matchPoint && state.wins[1] == matchPoint)
        playCall("round_final");
    else
        playCall("round_" + std::to_string(state.round));
}

void Game::nextRound() {
    if (state.wins[1] >= roundsToWin || state.wins[0] >= roundsToWin)
        state.matchOver = true;
    else
        resetRound();
}

int Game::matchWinner() const {
    // Once both teams reach roundsToWin the match is a draw. Otherwise the result is team 1 if it
    // reached roundsToWin, else team 0, so it means something only after matchOver.
    if (state.wins[0] >= roundsToWin && state.wins[1] >= roundsToWin) return Draw;
    return state.wins[1] >= roundsToWin ? 1 : 0;
}

void Game::advanceFrame() {
    if (state.done) return;
    // The timer also counts down after the match is over, while the vote runs.
    state.timer -= 1;
    if (state.matchOver) {
        runRematchVote();
        announce();
        return;
    }
    if (state.slowMotion > 0) state.slowMotion -= 1;
    if (state.slowMotion % 2 == 0) simulate();
    setCamera(Player::Others(players, static_cast<size_t>(playerCount)));
    // The timer reaches 0 at the end of the fight or when a knock-out sets it to 0. From then on
    // the time-up path runs each step, records a result if none is set, and starts the next round.
    if (state.timer > 0)
        checkKnockOut();
    else
        checkTimeUp();
    announce();
}

void Game::runRematchVote() {
    for (int i = 0; i < playerCount; i++) {
        Player& p = players[i];
        // D votes −1 and B votes 1. Each step's input is cleared once read.
        if (p.input.D)
            state.rematch[i] = -1;
        else if (p.input.B)
            state.rematch[i] = 1;
        p.input = Button::Flag();
    }
    int sum = 0;
    for (const int vote : state.rematch) {
        // Any −1 ends the match. A restart needs the sum to equal playerCount, which all fighters
        // voting 1 gives, with the unused entries held at 0 since resetGame.
        if (vote < 0) state.done = true;
        sum += vote;
    }
    if (sum == playerCount) resetGame();
}

void Game::simulate() {
    // Refresh only the state of the start-of-step copies: configurations do not change in a
    // match, and copying them would copy 84 strings per fighter.
    for (int i = 0; i < playerCount; i++) {
        others[i].id = players[i].id;
        others[i].team = players[i].team;
        others[i].animations = players[i].animations;
        others[i].state = players[i].state;
    }
    if (inIntro()) {
        for (int i = 0; i < playerCount; i++)
            players[i].input = Button::Flag();
    }
    // Every fighter advances against the same start-of-step view, so the order of the loop cannot
    // favour the lower index.
    const Player::Others view(others.data(), static_cast<size_t>(playerCount));
    for (int i = 0; i < playerCount; i++) {
        Player::State& s = players[i].state;
        players[i].advanceFrame(view);
        // This compares the new health with the start-of-step copy, so only the step that first
        // takes health to 0 or below triggers it. A fighter slower than 2 sideways is pushed 2
        // against its facing, and every fallen fighter gains 3 upward.
        if (s.health <= 0 && others[i].state.health > 0) {
            // Knocked out in this step: slow motion, and the fallen fighter is thrown back and up.
            state.slowMotion = SlowMotionSteps;
            if (std::abs(s.velocity.x) < 2) s.velocity.x = -2.0f * static_cast<float>(s.facing);
            s.velocity.y += 3;
        }
    }
}

void Game::checkKnockOut() {
    if (state.roundResult != 0) return;
    bool standing[2] = {false, false};
    for (int i = 0; i < playerCount; i++) {
        const int team = players[i].team;
        if ((team == 0 || team == 1) && players[i].state.health > 0) standing[team] = true;
    }
    // When both teams fall, the timer goes to 0 without a result. The next step leaves the timer
    // below 1, so checkTimeUp decides the round by summed health.
    if (!standing[0] && !standing[1]) {
        state.timer = 0;
    } else if (!standing[0]) {
        state.timer = 0;
        state.wins[1] += 1;
        state.roundResult = 1;
    } else if (!standing[1]) {
        state.timer = 0;
        state.wins[0] += 1;
        state.roundResult = 1;
    }
}

void Game::checkTimeUp() {
    if (state.roundResult == 0) {
        int health[2] = {0, 0};
        for (int i = 0; i < playerCount; i++) {
            const int team = players[i].team;
            if (team == 0 || team == 1) health[team] += players[i].state.health;
        }
        // A round nobody wins counts for both teams (see matchWinner).
        if (health[0] >= health[1]) state.wins[0] += 1;
        if (health[1] >= health[0]) state.wins[1] += 1;
        state.roundResult = 2;
    }
    // The timer passes −240 on the 241st step after it reached 0, and only then does the next
    // round start or the match end.
    if (state.timer < -AfterRoundSteps) nextRound();
}

void Game::setCamera(Player::Others fighters) {
    Camera& camera = g::video.camera;
    Vector2 sum;
    int count = 0;
    for (const Player& p : fighters) {
        if (!p.taggedIn(fighters)) continue;
        const Rectangle box = PlayerSim::boundingBox(p, PlayerSim::shownFrame(p.state));
        // The target point is each box's centre raised by a sixth of the view height, averaged
        // over the fighters in play.
        sum += Vector2(box.x + box.w / 2, box.y - box.h / 2 + camera.h / 6);
        count++;
    }
    // Nobody in play (both last fighters fell on the same step): the camera stays where it is.
    if (count == 0) return;
    const Vector2 mean = sum / static_cast<float>(count);
    // The camera moves 10% of the remaining distance each step. A view 100 units off moves 10,
    // then 9, easing in.
    camera.x += 0.1f * (mean.x - camera.w / 2 - camera.x);
    camera.y += 0.1f * (mean.y + camera.h / 2 - camera.y);
    const float left = StageBounds.x;
    const float right = StageBounds.x + StageBounds.w;
    const float top = StageBounds.y;
    const float bottom = StageBounds.y - StageBounds.h;
    // The clamp keeps the whole view inside the stage bounds. It is applied after the easing, so
    // the view stops at a stage edge.
    camera.x = std::max(left, std::min(camera.x, right - camera.w));
    camera.y = std::max(bottom + camera.h, std::min(camera.y, top));
}

void Game::setCamera(Player* fighters, int count) {
    setCamera(Player::Others(fighters, static_cast<size_t>(std::max(count, 0))));
}

Game::SaveState Game::saveState() const {
    SaveState snapshot;
    snapshot.state = state;
    // A snapshot loaded from elsewhere may have brought other bytes here.
    std::memset(snapshot.state.reserved, 0, sizeof snapshot.state.reserved);
    // All four player states are saved even past playerCount, so snapshots keep one fixed size and
    // layout.
    for (int i = 0; i < 4; i++)
        snapshot.players[i] = players[i].state;
    return snapshot;
}

uint64_t snapshotChecksum(const Game::SaveState& snapshot) {
    // The announcer and music flags are reset in a copy before hashing, so peers that play sound
    // differently still agree. The hash then runs over every byte of the copy.
    Game::SaveState canonical = snapshot;
    canonical.state.endAnnounced = false;
    canonical.state.fightAnnounced = false;
    canonical.state.musicStarted = false;
    canonical.state.finalMusicStarted = false;
    std::memset(canonical.state.reserved, 0, sizeof canonical.state.reserved);
    // FNV-1a over the bytes: simple, and the same on every little-endian peer.
    unsigned char bytes[sizeof canonical];
    std::memcpy(bytes, &canonical, sizeof canonical);
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

void Game::loadState(const SaveState& snapshot) {
    state = snapshot.state;
    // Only the first playerCount fighters are restored, and the rest keep their current state.
    for (int i = 0; i < playerCount; i++)
        players[i].state = snapshot.players[i];
}
