/*
 * Plays an online match as a spectator. start() checks the room, opens a spectating session
 * towards the room's first player and builds a fresh Game from the room's fighters. The caller
 * then runs step() once per display frame and polls finished(), and ends with close(). All state
 * lives in the file-level variables below and NetWatch's static members, so one watch runs at a
 * time, and start() resets every counter and clock before the first step. Meanwhile a lobby status
 * request is repeated every LobbyPollSeconds.
 */
#include "net/net_watch.h"

#include "net/lobby_request.h"
#include "net/net_tools.h"
#include "net/room_fighters.h"
#include "services/audio.h"
#include "services/save.h"

#include <SFML/System/Clock.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

GGPOSession* NetWatch::ggpo = nullptr;
Game NetWatch::game;
PeerWatch NetWatch::watch;

namespace {
// Bytes of one player's input word as the session carries it; step() reads up to four such words
// per frame.
constexpr int InputSize = 4;
// Cleared from every word before it becomes buttons, so this bit never reaches a fighter's input.
constexpr uint32_t LeaveBit = 1u << 31;
// The serving peer is given this long to send the first frames.
constexpr float FirstFramesSeconds = 15;
// How long the end of the match stays on screen before the spectator goes back to the lobby; the
// players close their session soon after the end, so frames stopping then are the end too.
constexpr int64_t EndShownFrames = 180;
// After game.done(), a frame gap this long in seconds also ends the watch (see finished()).
constexpr float EndQuietSeconds = 1.5f;
// Given to ggpo_set_disconnect_timeout in ms; the disconnect event that follows marks slot 0 lost
// in `watch`, which makes finished() true.
constexpr int ServingPeerTimeoutMs = 5000;

// Frames played since start(); doneFrame is frameCount at the first frame game.done() held, -1
// until then.
int64_t frameCount = 0;
int64_t doneFrame = -1;
// Confirmed frames still to play. It is read from the session's time sync each step and lowered by
// what was played; caughtUp() compares it to CatchUpFrames.
int behindNow = 0;
// Set by the session's running event; while false, finished() measures sinceStart against
// FirstFramesSeconds.
bool running = false;
sf::Clock sinceStart;
sf::Clock sinceFrame;
// Reason of the last failure, cleared by start() and returned by failure().
std::string failed;
// The spectator polls the room as its members do, so that the lobby keeps it listed as watching.
constexpr float LobbyPollSeconds = 2;
std::unique_ptr<Lobby::Request> lobbyPoll;
sf::Clock sinceLobbyPoll;
// The room whose status the lobby poll asks for.
int roomCode = -1;

// Logs the reason and keeps it, returning false so start() can `return fail(...)`.
bool fail(std::string why) {
    std::cerr << "Online: " << why << "\n";
    failed = std::move(why);
    return false;
}

// Session event callback; it answers true to every event, a null one included.
bool onEvent(GGPOEvent* event) {
    if (event == nullptr) return true;
    if (event->code == GGPO_EVENTCODE_RUNNING) {
        running = true;
        std::cout << "Online: watching\n";
    }
    // The only peer a spectator hears is the room's first player.
    if (event->code == GGPO_EVENTCODE_DISCONNECTED_FROM_PEER) NetWatch::watch.lost(0);
    std::cout.flush();
    return true;
}
} // namespace

// Refusals come in order: player count outside 2 to 4, fighter mismatch, unusable host address,
// then session or key failure, each with its reason in `failed`.
bool NetWatch::start(const Lobby::Room& room) {
    failed.clear();
    if (room.player_count < 2 || room.player_count > 4) return fail("the room has no match to watch");
    if (std::string problem = checkRoomFighters(room); !problem.empty()) return fail(std::move(problem));
    const std::optional<udp::Address> host = parseRemote(room.player_data[0].remote);
    if (!host) return fail("the room's first player has no usable address");
    // Value-initialized, so every callback not set below stays null.
    GGPOSessionCallbacks callbacks{};
    // A spectator never saves, loads or rolls back: the session plays confirmed inputs only.
    callbacks.begin_game = [](const char*) { return true; };
    callbacks.save_game_state = [](unsigned char**, int*, int*, int) { return false; };
    callbacks.load_game_state = [](unsigned char*, int) { return false; };
    callbacks.free_buffer = [](void*) {};
    callbacks.advance_frame = [](int) { return false; };
    callbacks.on_event = onEvent;
    if (ggpo_initialize_winsock() != 0) return fail("the network could not be used");
    const auto port = static_cast<unsigned short>(g::save.getPort());
    if (ggpo_start_spectating(&ggpo, &callbacks, "Skirmora", room.player_count, InputSize, port,
                              host->hostText().c_str(), host->port()) != GGPO_OK) {
        // Null again, so step() does nothing and close() skips the session.
        ggpo = nullptr;
        return fail("the match port " + std::to_string(port) + " could not be opened");
    }
    // An empty key sets nothing: the session's datagrams then carry no tags.
    if (!room.matchKey.empty() &&
        ggpo_set_match_key(ggpo, room.matchKey.data(), static_cast<int>(room.matchKey.size())) != GGPO_OK) {
        // The session is already open here; close() releases it before the failure is reported.
        close();
        return fail("the room's match key is unusable");
    }
    ggpo_set_disconnect_timeout(ggpo, ServingPeerTimeoutMs);
    game = Game();
    // Only the room's players get configs; seat -1 for each, as no fighter takes input from this
    // machine.
    for (int i = 0; i < room.player_count; i++) {
        game.players[i].config = room.player_data[static_cast<size_t>(i)].config;
        game.players[i].seat = -1;
    }
    game.init(room.player_count);
    frameCount = 0;
    doneFrame = -1;
    behindNow = 0;
    running = false;
    watch.reset();
    sinceStart.restart();
    roomCode = room.code;
    // The first status request goes out LobbyPollSeconds after this, since sinceLobbyPoll restarts
    // here.
    lobbyPoll = std::make_unique<Lobby::Request>();
    sinceLobbyPoll.restart();
    return true;
}

void NetWatch::step() {
    if (ggpo == nullptr) return;
    // Gives the session up to 16 ms for its network work before inputs are read.
    ggpo_idle(ggpo, 16);
    // A new request starts only when the previous one is no longer busy, so at most one is in
    // flight.
    if (lobbyPoll && !lobbyPoll->busy() && sinceLobbyPoll.getElapsedTime().asSeconds() >= LobbyPollSeconds) {
        sinceLobbyPoll.restart();
        lobbyPoll->start(Lobby::serverUrl(), Lobby::statusRequest(roomCode));
    }
    if (lobbyPoll) lobbyPoll->poll();
    GGPONetworkStats stats{};
    // Without stats nothing is played this display frame.
    if (ggpo_get_network_stats(ggpo, 1, &stats) != GGPO_OK) return;
    behindNow = stats.timesync.local_frames_behind;
    // Plays what has arrived, stopping Lag frames short. At 100 behind with 80 queued: min(80, 94)
    // = 80. At 10 behind with 20 queued: min(20, 4) = 4, leaving 6. Below Lag the count is
    // negative, the loop does not run, and the max() below subtracts nothing.
    const int toPlay = std::min(stats.network.recv_queue_len, behindNow - Lag);
    sf::Clock budget;
    for (int k = 0; k < toPlay; k++) {
        uint32_t words[4] = {};
        // Input for the next frame not ready: the rest waits for a later step.
        if (ggpo_synchronize_input(ggpo, words, sizeof words, nullptr) != GGPO_OK) break;
        // The backlog is heard no more than it is seen.
        const bool silent = behindNow - k > CatchUpFrames;
        if (silent) g::audio.setMuted(true);
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = Button::Flag::fromWord(words[i] & ~LeaveBit);
        game.advanceFrame();
        if (silent) g::audio.setMuted(false);
        // Tells the session this frame was played so it moves on to the next confirmed one.
        ggpo_advance_frame(ggpo);
        frameCount++;
        sinceFrame.restart();
        // Records only the first frame the match was done.
        if (game.done() && doneFrame < 0) doneFrame = frameCount;
        // Once the budget is spent, the k + 1 frames played so far are taken off behindNow and the
        // rest waits for the next step.
        if (budget.getElapsedTime().asMilliseconds() >= CatchUpBudgetMs) {
            behindNow -= k + 1;
            return;
        }
    }
    behindNow -= std::max(toPlay, 0);
}

// Never true before the session runs, however small behindNow is.
bool NetWatch::caughtUp() {
    return running && behindNow <= CatchUpFrames;
}

bool NetWatch::finished() {
    if (!running && sinceStart.getElapsedTime().asSeconds() > FirstFramesSeconds) {
        fail("the room's first player sent no match in " +
             std::to_string(static_cast<int>(FirstFramesSeconds)) + " seconds");
        return true;
    }
    if (watch.over()) return true;
    // Done at frame 1000: true from frame 1181, or earlier if no frame arrives for 1.5 s.
    return doneFrame >= 0 && (frameCount - doneFrame > EndShownFrames ||
                              sinceFrame.getElapsedTime().asSeconds() > EndQuietSeconds);
}

// Also called with no session open; Winsock is deinitialized on each call.
void NetWatch::close() {
    lobbyPoll.reset();
    if (ggpo != nullptr) {
        ggpo_close_session(ggpo);
        ggpo = nullptr;
    }
    ggpo_deinitialize_winsock();
}

const std::string& NetWatch::failure() {
    return failed;
}

int64_t NetWatch::frames() {
    return frameCount;
}

int NetWatch::behind() {
    return behindNow;
}
