#include "net/net_game.h"

#include "fight/move_fingerprint.h"
#include "fight/replay_recorder.h"
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "net/desync_dump.h"
#include "net/input_delay.h"
#include "net/net_conditions.h"
#include "net/net_tools.h"
#include "net/press_keeper.h"
#include "net/relay_fallback.h"
#include "net/relay_transport.h"
#include "net/room_fighters.h"
#include "net/spectator_door.h"
#include "services/audio.h"
#include "services/online_settings.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/System/Clock.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

GGPOSession* NetGame::ggpo = nullptr;
GGPOPlayerHandle NetGame::handle[4] = {GGPO_INVALID_HANDLE, GGPO_INVALID_HANDLE, GGPO_INVALID_HANDLE,
                                       GGPO_INVALID_HANDLE};
Game NetGame::game;
PeerWatch NetGame::watch;
std::filesystem::path NetGame::desyncFolder = "save/desync";

namespace {
constexpr int InputSize = 4;
// Frames the match runs on after its end is confirmed, so that the inputs the peers still need
// from us reach them before our session closes.
constexpr int64_t EndLingerFrames = 30;
// A peer whose own check failed never starts its session: do not wait for it forever.
constexpr float SynchroniseSeconds = 20;
// The game's button bits mark presses, so only the held directions are worth repeating when a
// remote input is guessed.
constexpr uint32_t PredictedBits = 0xF;
// Set in a leaving peer's input word: the others learn it left rather than lost its connection.
constexpr uint32_t LeaveBit = 1u << 31;
// How long a leaving peer goes on sending so that its last words reach the others.
constexpr float LeaveSeconds = 0.75f;
// How long the notice of a departure or a desync stays on screen before the match screen closes.
constexpr float NoticeSeconds = 3;

// Driver state beside the match; a rollback restores it from the snapshot.
int64_t frameCount = 0;
int64_t doneFrame = -1;
bool running = false;
// When the match began to run, and the frames it has stepped since: its pace, for the report.
sf::Clock sinceRunning;
int64_t framesRunning = 0;
// A line of figures this often, so that a bad match can be reported with them.
constexpr int64_t ReportFrames = 600;
bool desynced = false;
sf::Clock sinceStart;
// Presses the session has not taken yet, per room slot.
PressKeeper keepers[4];
bool leaving = false;
sf::Clock sinceLeave;
bool noticed = false; // the match is over for a reason the screen shows
sf::Clock sinceNotice;
std::string failed;
int measuredRoundTrip = -1;
// How each slot's peer was reached by the check, for the connection panel.
std::array<Route, 4> routes{};
// The allocation on the lobby's relay when some player can only be reached through it; the
// session's transport takes it over.
std::unique_ptr<turn::Client> relayClient;

// Nothing got through straight to some players: when the lobby offers a relay, allocate on it
// from the match port, tell the room the relayed address with another join, and wait for the
// same from each player not reached. `reached` then holds their relayed addresses. False (the
// check's reason stands) without a relay or when any of it fails.
bool relayAround(Lobby::Room& room, const std::vector<size_t>& slotOf, std::vector<std::string>& reached,
                 int port) {
    if (!room.relay) return false;
    std::cout << "Online: trying the lobby's relay\n";
    relayClient = relay::allocateFrom(port, *room.relay);
    if (!relayClient || !relayClient->relayedAddress()) {
        std::cerr << "Online: the relay gave no address\n";
        relayClient.reset();
        return false;
    }
    std::vector<Lobby::Candidate> own = Lobby::ownCandidates();
    std::erase_if(own, [](const Lobby::Candidate& c) { return c.kind == "relay"; });
    own.push_back({"relay", turn::toString(*relayClient->relayedAddress())});
    Lobby::setOwnCandidates(own);
    const auto mine = std::find_if(room.player_data.begin(), room.player_data.end(),
                                   [](const Lobby::PlayerData& slot) { return slot.remote == "localhost"; });
    if (mine == room.player_data.end() || !Lobby::joinRoom(room.code, room.joinPassword, mine->config, -1)) {
        std::cerr << "Online: the lobby did not take the relayed address: " << Lobby::lastProblem() << "\n";
        relayClient.reset();
        return false;
    }
    // Everyone not reached fails its own check at about the same moment, then allocates and joins.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
        Lobby::Room now;
        now.code = room.code;
        bool all = Lobby::statusRoom(now);
        for (size_t i = 0; all && i < reached.size() && i < slotOf.size(); i++) {
            if (!reached[i].empty()) continue;
            const Lobby::PlayerData& theirs = now.player_data[slotOf[i]];
            all = std::any_of(theirs.candidates.begin(), theirs.candidates.end(),
                              [](const Lobby::Candidate& c) { return c.kind == "relay"; });
        }
        if (all) {
            for (size_t i = 0; i < reached.size() && i < slotOf.size(); i++) {
                if (!reached[i].empty()) continue;
                for (const Lobby::Candidate& candidate : now.player_data[slotOf[i]].candidates)
                    if (candidate.kind == "relay") reached[i] = candidate.remote;
                room.player_data[slotOf[i]].candidates = now.player_data[slotOf[i]].candidates;
                const std::optional<udp::Address> address = parseRemote(reached[i]);
                if (!address) {
                    relayClient.reset();
                    return false;
                }
                relayClient->addPeer({address->host(), address->port()}, turn::steadyNow());
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::cerr << "Online: a player not reached never told a relayed address\n";
    relayClient.reset();
    return false;
}
int chosenDelay = 0;
// What the time sync asked this peer to give up and it has not yet, and whether the last frame
// was one given up (they are spread so that the match never visibly freezes).
int giveUp = 0;
bool gaveUpLast = false;

bool fail(std::string why) {
    std::cerr << "Online: " << why << "\n";
    failed = std::move(why);
    return false;
}
// Confirmed frames only reach the file: see close.
ReplayRecorder recorder;

ConnectionMeter meter;
// The room's first player serves the spectators the lobby lists.
SpectatorDoor door;
// The input words of the latest frames by frame number, for a desync record: the session reports
// a desync some frames after the frame it found, and a rollback rewrites the frames it replays.
constexpr int64_t InputRingFrames = 256;
std::array<std::array<uint32_t, 4>, InputRingFrames> inputRing{};
GGPOEvent lastDesync{};
std::filesystem::path desyncWritten;

int slotOf(GGPOPlayerHandle player) {
    for (int i = 0; i < 4; i++)
        if (NetGame::handle[i] == player && player != GGPO_INVALID_HANDLE) return i;
    return -1;
}

int digest(const Game::SaveState& match) {
    const uint64_t sum = snapshotChecksum(match);
    const auto folded = static_cast<uint32_t>(sum ^ sum >> 32);
    // Zero would turn the peers' comparison off.
    return folded == 0 ? 1 : static_cast<int>(folded);
}

// Room slots as the lobby reported them: exactly one is this peer's, and the count fits.
bool roomIsPlayable(const Lobby::Room& room) {
    if (room.player_count < 2 || room.player_count > 4) return false;
    int own = 0;
    for (int i = 0; i < room.player_count; i++)
        own += room.player_data[static_cast<size_t>(i)].remote == "localhost";
    return own == 1;
}

} // namespace

bool NetGame::prepare(Lobby::Room room) {
    failed.clear();
    measuredRoundTrip = -1;
    routes = {};
    // A fighter our creator would refuse never plays, and is never swapped for an empty one.
    if (std::string problem = checkRoomFighters(room); !problem.empty()) return fail(std::move(problem));
    std::vector<std::string> remotes;
    std::vector<std::vector<std::string>> candidates;
    std::vector<size_t> slotOf;
    for (int i = 0; i < room.player_count && i < 4; i++) {
        const Lobby::PlayerData& slot = room.player_data[static_cast<size_t>(i)];
        if (slot.remote.empty()) continue;
        remotes.push_back(slot.remote);
        slotOf.push_back(static_cast<size_t>(i));
        candidates.emplace_back();
        for (const Lobby::Candidate& candidate : slot.candidates)
            candidates.back().push_back(candidate.remote);
    }
    const int port = g::save.getPort();
    std::cout << "Online: reaching the other players\n";
    std::cout.flush();
    std::string problem;
    std::vector<int> roundTrips;
    std::vector<std::string> reached;
    relayClient.reset();
    if (!reachRoom(port, remotes, candidates, room.matchKey, &problem, &roundTrips, &reached)) {
        if (!room.relay) return fail(std::move(problem));
        if (!relayAround(room, slotOf, reached, port))
            return fail("could not reach every player, not even through the lobby's relay");
    }
    // From here on every peer is talked to where it answered from, or through the relay.
    routes = {};
    for (size_t i = 0; i < reached.size() && i < slotOf.size(); i++) {
        Lobby::PlayerData& slot = room.player_data[slotOf[i]];
        if (reached[i] == "localhost") continue;
        const bool relayed =
            std::any_of(slot.candidates.begin(), slot.candidates.end(), [&](const Lobby::Candidate& c) {
                return c.kind == "relay" && c.remote == reached[i];
            });
        routes[slotOf[i]] = relayed ? Route::Relayed : Route::Direct;
        if (reached[i] != remotes[i])
            std::cout << "Online: player " << slotOf[i] + 1 << (relayed ? " relayed at " : " answered from ")
                      << reached[i] << "\n";
        slot.remote = reached[i];
        // The data check speaks straight to a peer; a relayed one is left to the session's own
        // comparison of the matches.
        remotes[i] = relayed ? "" : reached[i];
    }
    // The slowest link decides: every peer waits for the last input of a frame.
    for (const int roundTrip : roundTrips)
        measuredRoundTrip = std::max(measuredRoundTrip, roundTrip);
    // Peers with different data sets would fight different matches without knowing it.
    if (!compare_move_fingerprints(port, remotes, moveFingerprint(room), room.matchKey, &problem))
        return fail(std::move(problem));
    if (!start(room)) {
        close();
        if (failed.empty()) failed = "the online session could not start";
        return false;
    }
    return true;
}

bool NetGame::start(Lobby::Room room) {
    GGPOSessionCallbacks callbacks{};
    callbacks.begin_game = beginGame;
    callbacks.save_game_state = saveGameState;
    callbacks.load_game_state = loadGameState;
    callbacks.log_game_state = logGameState;
    callbacks.free_buffer = freeBuffer;
    callbacks.advance_frame = advanceFrame;
    callbacks.on_event = onEvent;
    failed.clear();

    if (ggpo_initialize_winsock() != 0) {
        std::cerr << "GGPO: Failed to initialize windows sockets\n";
        return false;
    }
    if (!roomIsPlayable(room)) {
        std::cerr << "GGPO: The room has no slot of this player\n";
        failed = "the lobby's room has no place of yours";
        return false;
    }
    const auto port = static_cast<unsigned short>(g::save.getPort());
    if (ggpo_start_session(&ggpo, &callbacks, "Skirmora", room.player_count, InputSize, port) != GGPO_OK) {
        ggpo = nullptr;
        std::cerr << "GGPO: Failed to start session\n";
        failed = "the match port " + std::to_string(port) + " could not be opened";
        return false;
    }
    // Strangers who learn the peers' addresses must not be able to speak for them.
    if (!room.matchKey.empty() &&
        ggpo_set_match_key(ggpo, room.matchKey.data(), static_cast<int>(room.matchKey.size())) != GGPO_OK) {
        std::cerr << "GGPO: The room's match key is unusable\n";
        failed = "the room's match key is unusable";
        return false;
    }
    if (relayClient) {
        GGPOTransport inner;
        if (ggpo_get_transport(ggpo, &inner) == GGPO_OK) {
            const GGPOTransport relayed = relay::wrapTransport(inner, std::move(relayClient));
            ggpo_set_transport(ggpo, &relayed);
        }
        relayClient.reset();
    }
    if (const std::optional<NetConditions> conditions = NetConditions::load()) conditions->install(ggpo);
    ggpo_set_disconnect_timeout(ggpo, 3000);
    ggpo_set_disconnect_notify_start(ggpo, 1000);
    ggpo_set_prediction_mask(ggpo, &PredictedBits, InputSize);

    game = Game();
    for (int i = 0; i < room.player_count; i++) {
        const Lobby::PlayerData& slot = room.player_data[static_cast<size_t>(i)];
        game.players[i].config = slot.config;
        // This peer's player uses the seat-0 bindings, whatever seat it played from before.
        game.players[i].seat = slot.remote == "localhost" ? 0 : -1;
        GGPOPlayer player{};
        handle[i] = GGPO_INVALID_HANDLE;
        if (!makePlayer(room, i, player) || ggpo_add_player(ggpo, &player, &handle[i]) != GGPO_OK) {
            std::cerr << "GGPO: Failed to add local player\n";
            failed = "player " + std::to_string(i + 1) + " has no usable address";
            return false;
        }
    }
    // Held back as far as the connection needs, so that fewer remote inputs are guessed.
    chosenDelay = InputDelay::choose(OnlineSettings::load().inputDelay, measuredRoundTrip);
    for (int i = 0; i < room.player_count; i++)
        if (game.players[i].seat >= 0 && ggpo_set_frame_delay(ggpo, handle[i], chosenDelay) != GGPO_OK)
            std::cerr << "GGPO: Failed to set an input delay of " << chosenDelay << " frames\n";
    std::cout << "Online: input delay " << chosenDelay << " frames, round trip " << measuredRoundTrip
              << " ms\n";
    game.init(room.player_count);
    frameCount = 0;
    doneFrame = -1;
    running = false;
    desynced = false;
    for (PressKeeper& keeper : keepers)
        keeper.clear();
    giveUp = 0;
    gaveUpLast = false;
    watch.reset();
    leaving = false;
    noticed = false;
    meter.reset();
    inputRing = {};
    lastDesync = GGPOEvent{};
    desyncWritten.clear();
    sinceStart.restart();
    recorder.start(game, Replay::Online);
    door.close();
    if (room.player_data[0].remote == "localhost" && room.spectator_max > 0) door.open(room.code);
    return true;
}

bool NetGame::makePlayer(const Lobby::Room& room, int slot, GGPOPlayer& player) {
    player = GGPOPlayer{};
    player.size = sizeof(GGPOPlayer);
    player.player_num = slot + 1;
    if (slot < 0 || slot >= 4) return false;
    const std::string& remote = room.player_data[static_cast<size_t>(slot)].remote;
    if (remote == "localhost") {
        player.type = GGPO_PLAYERTYPE_LOCAL;
        return true;
    }
    player.type = GGPO_PLAYERTYPE_REMOTE;
    const std::optional<udp::Address> address = parseRemote(remote);
    if (!address) return false;
    std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "%s",
                  address->hostText().c_str());
    player.u.remote.port = address->port();
    return true;
}

void NetGame::step(bool withInput) {
    // A frame given up to the time sync takes no input: a press read now stays with the keeper.
    const bool giveThisUp = giveUp > 0 && !gaveUpLast && !leaving;
    gaveUpLast = giveThisUp;
    if (giveThisUp) giveUp--;
    GGPOErrorCode result = GGPO_OK;
    for (int i = 0; i < game.playerCount; i++) {
        if (game.players[i].seat < 0) continue;
        // A refused frame's press stays with the keeper and goes with the next frame taken.
        uint32_t word = keepers[i].offer(withInput ? SeatInput::read(game.players[i].seat).toWord() : 0);
        if (giveThisUp) return;
        if (leaving) word |= LeaveBit;
        result = ggpo_add_local_input(ggpo, handle[i], &word, InputSize);
        if (result == GGPO_OK) keepers[i].taken();
    }
    // While the peers are still synchronising, or too far behind, the match waits.
    if (running) meter.frame(result == GGPO_OK);
    if (result != GGPO_OK) return;
    advanceFrame(0);
    if (running && ++framesRunning % ReportFrames == 0) report();
}

void NetGame::report() {
    const ConnectionFigures f = figures();
    const float seconds = sinceRunning.getElapsedTime().asSeconds();
    std::printf(
        "Online figures: %lld frames in %.1f s (%.2f a second), %d rollbacks (%.2f a second, longest %d "
        "frames), %d frames stalled, ping %d ms, delay %d, sent %d B/s, received %d B/s, dropped %d\n",
        static_cast<long long>(framesRunning), static_cast<double>(seconds),
        seconds > 0 ? static_cast<double>(framesRunning) / static_cast<double>(seconds) : 0.0, f.rollbacks,
        static_cast<double>(f.rollbacksPerSecond), f.longestRollback, f.framesStalled, f.ping, f.frameDelay,
        f.bytesSentPerSecond, f.bytesReceivedPerSecond, f.datagramsDropped);
    std::fflush(stdout);
}

ConnectionFigures NetGame::figures() {
    std::array<GGPONetworkStats, 4> peers{};
    size_t count = 0;
    for (int i = 0; i < game.playerCount && ggpo != nullptr && running; i++)
        if (game.players[i].seat < 0 && ggpo_get_network_stats(ggpo, handle[i], &peers[count]) == GGPO_OK)
            count++;
    if (count == 0) return ConnectionFigures{};
    ConnectionFigures figures =
        meter.update(std::span(peers.data(), count), inputDelay(),
                     static_cast<uint32_t>(sinceStart.getElapsedTime().asMilliseconds()));
    figures.routes = routes;
    return figures;
}

const std::filesystem::path& NetGame::desyncRecord() {
    return desyncWritten;
}

void NetGame::idle() {
    ggpo_idle(ggpo, 16);
    if (running && !leaving) door.poll(ggpo);
}

void NetGame::leave() {
    if (!leaving) sinceLeave.restart();
    leaving = true;
}

bool NetGame::finished() {
    if (leaving) return sinceLeave.getElapsedTime().asSeconds() > LeaveSeconds;
    if (!running && sinceStart.getElapsedTime().asSeconds() > SynchroniseSeconds) {
        fail("the other players did not answer the match's handshake in " +
             std::to_string(static_cast<int>(SynchroniseSeconds)) + " seconds");
        return true;
    }
    // A frame is confirmed for every peer once the session lets this peer run a whole prediction
    // window past it: the end is acted on only then, never on a guessed input.
    if (game.done() && doneFrame >= 0 &&
        frameCount - doneFrame > GGPO_MAX_PREDICTION_FRAMES + EndLingerFrames)
        return true;
    // A departed peer's rematch vote is an "end": the match is over once its notice was read.
    if (watch.over()) {
        if (!noticed) sinceNotice.restart();
        noticed = true;
        return sinceNotice.getElapsedTime().asSeconds() > NoticeSeconds;
    }
    return false;
}

bool NetGame::synchronised() {
    return running;
}

const std::string& NetGame::failure() {
    return failed;
}

int NetGame::inputDelay() {
    return chosenDelay;
}

int NetGame::roundTripMs() {
    return measuredRoundTrip;
}

bool NetGame::close() {
    if (ggpo != nullptr && running && framesRunning > 0) report();
    // Every peer has confirmed the frames up to the match's end, or, when it did not end, all
    // but the last prediction window: later frames may still hold guessed inputs.
    recorder.keep(doneFrame >= 0 ? doneFrame : std::max<int64_t>(0, frameCount - GGPO_MAX_PREDICTION_FRAMES));
    recorder.save(game);
    door.close();
    if (ggpo != nullptr) {
        ggpo_close_session(ggpo);
        ggpo = nullptr;
    }
    ggpo_deinitialize_winsock();
    return true;
}

bool NetGame::beginGame(const char*) {
    return true;
}

bool NetGame::advanceFrame(int) {
    uint32_t words[4] = {0, 0, 0, 0};
    int disconnectFlags = 0;
    if (ggpo_synchronize_input(ggpo, words, sizeof words, &disconnectFlags) != GGPO_OK) return true;
    g::audio.setVolume(0);
    // A frame simulated again after a rollback starts only the sounds it had not started.
    g::audio.beginFrame(frameCount);
    for (int i = 0; i < game.playerCount; i++) {
        // Only a peer's real input has the bit: it is never guessed.
        if ((words[i] & LeaveBit) != 0 && game.players[i].seat < 0) watch.left(i);
        game.players[i].input = Button::Flag::fromWord(words[i] & ~LeaveBit);
        inputRing[static_cast<size_t>(frameCount % InputRingFrames)][static_cast<size_t>(i)] = words[i];
    }
    recorder.advance(game, frameCount);
    g::audio.endFrame();
    g::audio.setVolume(100);
    frameCount += 1;
    if (game.done() && doneFrame < 0) doneFrame = frameCount;
    ggpo_advance_frame(ggpo);
    return true;
}

bool NetGame::saveGameState(unsigned char** buffer, int* length, int* checksum, int) {
    auto* snapshot = new (std::nothrow) Snapshot;
    if (snapshot == nullptr) return false;
    snapshot->match = game.saveState();
    snapshot->camera = g::video.camera;
    snapshot->frame = frameCount;
    snapshot->doneFrame = doneFrame;
    *buffer = reinterpret_cast<unsigned char*>(snapshot);
    *length = static_cast<int>(sizeof(Snapshot));
    // Peers compare these for confirmed frames: a difference ends the match for both.
    if (checksum != nullptr) *checksum = digest(snapshot->match);
    return true;
}

bool NetGame::loadGameState(unsigned char* buffer, int length) {
    // A buffer of another size is not one of ours: reading it as a snapshot would run past it.
    if (buffer == nullptr || length != static_cast<int>(sizeof(Snapshot))) {
        std::cerr << "GGPO: Refused a snapshot of " << length << " bytes\n";
        return false;
    }
    Snapshot snapshot;
    std::memcpy(static_cast<void*>(&snapshot), buffer, sizeof snapshot);
    game.loadState(snapshot.match);
    // Re-simulated steps ease the camera again from where it was at that frame, not from now.
    g::video.camera = snapshot.camera;
    frameCount = snapshot.frame;
    doneFrame = snapshot.doneFrame;
    return true;
}

void NetGame::freeBuffer(void* buffer) {
    delete static_cast<Snapshot*>(buffer);
}

bool NetGame::logGameState(char*, unsigned char* buffer, int length) {
    if (buffer == nullptr || length != static_cast<int>(sizeof(Snapshot))) return false;
    Snapshot snapshot;
    std::memcpy(static_cast<void*>(&snapshot), buffer, sizeof snapshot);
    DesyncDump::Record record;
    record.frame = snapshot.frame;
    record.checksum = digest(snapshot.match);
    if (lastDesync.code == GGPO_EVENTCODE_DESYNC && lastDesync.u.desync.frame == snapshot.frame) {
        record.remoteChecksum = lastDesync.u.desync.remote_checksum;
        record.remotePlayer = lastDesync.u.desync.player;
    }
    record.playerCount = game.playerCount;
    record.match = snapshot.match;
    record.snapshot.assign(buffer, buffer + length);
    // Only frames the ring still holds.
    const int64_t from =
        std::max<int64_t>({0, snapshot.frame - DesyncDump::InputFrames, frameCount - InputRingFrames + 1});
    for (int64_t f = from; f < snapshot.frame && f < frameCount; f++)
        record.inputs.push_back(inputRing[static_cast<size_t>(f % InputRingFrames)]);
    desyncWritten = DesyncDump::write(desyncFolder, record);
    if (!desyncWritten.empty())
        std::cerr << "Online: the desync is recorded in " << desyncWritten.string() << "\n";
    return !desyncWritten.empty();
}

int NetGame::framesToGiveUp() {
    return giveUp;
}

bool NetGame::onEvent(GGPOEvent* event) {
    if (event == nullptr) return true;
    switch (event->code) {
    case GGPO_EVENTCODE_CONNECTED_TO_PEER:
        std::cout << "GGPO Connected to Peer\n";
        break;
    case GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER:
        std::cout << "GGPO Synchronizing\n";
        break;
    case GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER:
        std::cout << "GGPO Synchronized!\n";
        break;
    case GGPO_EVENTCODE_RUNNING:
        running = true;
        sinceRunning.restart();
        framesRunning = 0;
        std::cout << "GGPO Running\n";
        break;
    case GGPO_EVENTCODE_DISCONNECTED_FROM_PEER:
        std::cout << "GGPO Disconnected from Peer\n";
        watch.lost(slotOf(event->u.disconnected.player));
        break;
    case GGPO_EVENTCODE_TIMESYNC:
        std::cout << "GGPO Timesync\n";
        // The session's figure is fresh: it replaces whatever the last one left undone.
        giveUp = std::clamp(event->u.timesync.frames_ahead, 0, GGPO_MAX_PREDICTION_FRAMES);
        break;
    case GGPO_EVENTCODE_CONNECTION_INTERRUPTED:
        std::cout << "GGPO Connection Interrupted\n";
        watch.interrupted(slotOf(event->u.connection_interrupted.player));
        break;
    case GGPO_EVENTCODE_CONNECTION_RESUMED:
        std::cout << "GGPO Connection Resumed\n";
        watch.resumed(slotOf(event->u.connection_resumed.player));
        break;
    case GGPO_EVENTCODE_SPECTATOR_DROPPED:
        std::cout << "GGPO: a spectator stopped answering and is no longer served\n";
        break;
    case GGPO_EVENTCODE_DESYNC:
        desynced = true;
        lastDesync = *event; // the session logs the frame right after its event
        watch.desync(event->u.desync.frame);
        std::cerr << "GGPO: The peers' matches differ at frame " << event->u.desync.frame
                  << "; ending the match\n";
        break;
    default:
        break;
    }
    std::cout.flush();
    return true;
}

uint64_t NetGame::moveFingerprint(const Lobby::Room& room) {
    std::vector<Player::Config> fighters;
    for (int i = 0; i < room.player_count && i < 4; i++)
        fighters.push_back(room.player_data[static_cast<size_t>(i)].config);
    return ::moveFingerprint(fighters);
}
