/*
 * Drives rollback sessions over the in-memory network the way a game loop would. Each TestPeer
 * owns one session and its own copy of the game. The session calls back through static functions,
 * which find their peer through the static `current` pointer, so every method that calls into a
 * session sets `current` first. Match owns the network, peers and spectators, and tickNext runs
 * whichever loop is due next in virtual time, moving the network clock forward before it does.
 * Peers record a checksum for each saved frame and the local word for each session frame;
 * agreesWithReference replays those words on a fresh game up to the settled frame, and report
 * condenses the sessions' stats.
 */
#include "session_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace rollback_test {
namespace {
// Spreads three words into one 32-bit value. randomScript passes frame / 6 to get directions that
// hold for six frames, and the raw frame to get one-frame presses.
uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Folds each byte in with xor and then a multiply, in the FNV-1a manner, over raw bytes, so every
// byte of the block counts, padding included.
int32_t fnv(const void* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
    return static_cast<int32_t>(h);
}
} // namespace

// Bit 3 minus bit 2 moves x and bit 0 minus bit 1 moves y, so opposite bits cancel. For example,
// 0b1001 gives x+1 and y+1. Only the first players_ slots are read.
void TestGame::step(const uint32_t inputs[4]) {
    for (int i = 0; i < players_; i++) {
        state.x[i] += ((inputs[i] >> 3) & 1) - ((inputs[i] >> 2) & 1);
        state.y[i] += ((inputs[i] >> 0) & 1) - ((inputs[i] >> 1) & 1);
        // Shifting the index into the mix makes the same word from two different players change
        // the state differently.
        state.mix = (state.mix ^ inputs[i] ^ static_cast<uint32_t>(i << 16)) * 16777619u;
    }
    // hiddenCounter_ lies outside State, so loading a saved state never rewinds it, and a
    // re-simulated frame mixes in a different value than its first run did.
    if (nondeterministic_) state.mix ^= hiddenCounter_++;
    // This is tested before frame is incremented, so corruptAtFrame = 5 alters the step from frame
    // 5 to 6, each time that step is re-simulated too.
    if (state.frame == corruptAtFrame) state.mix += 1;
    state.frame++;
}

int32_t TestGame::checksum() const {
    // The whole State block is digested, frame counter included.
    return fnv(&state, sizeof state);
}

InputScript randomScript(uint32_t seed) {
    return [seed](int peer, int32_t frame) {
        // Directions change every few frames; a button press lasts a frame now and then.
        const uint32_t held = hash(seed, static_cast<uint32_t>(peer), static_cast<uint32_t>(frame / 6));
        uint32_t word = held & 0xFu;
        if ((held >> 4 & 3u) == 0) word = 0; // standing still now and then
        const uint32_t press = hash(seed + 1, static_cast<uint32_t>(peer), static_cast<uint32_t>(frame));
        // About one frame in eleven sets one of bits 4 to 8, chosen by press / 11 % 5. For
        // example, press 22 gives 2, which sets bit 6. TestGame never moves on these bits, but
        // they enter its mix.
        if (press % 11 == 0) word |= 1u << (4 + press / 11 % 5);
        return word;
    };
}

// Session callbacks carry no peer pointer, so they act on whichever peer this names.
TestPeer* TestPeer::current = nullptr;

TestPeer::TestPeer(int index_, const MatchOptions& options_, VirtualNetwork& network)
    : index(index_), address{0x0A000001u + static_cast<uint32_t>(index_), 7000},
      game(options_.makeGame(index_)), options(options_) {
    GGPOSessionCallbacks callbacks = TestPeer::callbacks();
    // Set before the first session call, so any callback raised inside it reaches this peer.
    current = this;
    const GGPOTransport transport = network.attach(address);
    // Input size 4: each player's input is one uint32_t word.
    EXPECT_EQ(ggpo_start_session_with_transport(&session, &callbacks, "test", options.players, 4, &transport),
              GGPO_OK);
    ggpo_set_disconnect_timeout(session, options.disconnectTimeoutMs);
    ggpo_set_disconnect_notify_start(session, options.notifyStartMs);
    // A mask of all ones leaves the session's own setting alone.
    if (options.predictionMask != 0xFFFFFFFFu) ggpo_set_prediction_mask(session, &options.predictionMask, 4);
    // keyFor, when present, overrides matchKey; an empty key skips the call entirely. Spectators
    // ask keyFor with 100 + index.
    const std::vector<uint8_t> key = options.keyFor ? options.keyFor(index) : options.matchKey;
    if (!key.empty()) {
        EXPECT_EQ(ggpo_set_match_key(session, key.data(), static_cast<int>(key.size())), GGPO_OK);
    }
    // Player numbers are 1-based, but each handle lands in handles[j] by 0-based slot, the way
    // tick and report index them.
    for (int j = 0; j < options.players; j++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.player_num = j + 1;
        if (j == index) {
            player.type = GGPO_PLAYERTYPE_LOCAL;
        } else {
            player.type = GGPO_PLAYERTYPE_REMOTE;
            std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "10.0.0.%d", j + 1);
            player.u.remote.port = 7000;
        }
        EXPECT_EQ(ggpo_add_player(session, &player, &handles[j]), GGPO_OK);
    }
    // The delay is set on the local player's handle only.
    if (options.frameDelay) {
        EXPECT_EQ(ggpo_set_frame_delay(session, handles[index], options.frameDelay), GGPO_OK);
    }
}

GGPOSessionCallbacks TestPeer::callbacks() {
    GGPOSessionCallbacks cb{};
    cb.begin_game = beginGame;
    cb.save_game_state = saveState;
    cb.load_game_state = loadState;
    cb.free_buffer = freeBuffer;
    cb.advance_frame = advanceFrame;
    cb.on_event = onEvent;
    cb.log_game_state = logState;
    return cb;
}

TestPeer::~TestPeer() {
    close();
}

// Closing is idempotent because session is nulled; current is set so freeBuffer calls made during
// the close are counted against this peer.
void TestPeer::close() {
    if (!session) return;
    current = this;
    ggpo_close_session(session);
    session = nullptr;
}

void TestPeer::tick() {
    current = this;
    if (!skipInput) {
        uint32_t word =
            options.offer ? options.offer(index) : options.script(index, frame + options.frameDelay);
        const GGPOErrorCode result = ggpo_add_local_input(session, handles[index], &word, 4);
        if (result == GGPO_OK) {
            if (options.taken) options.taken(index);
            // On the first accepted input, the frames before the delay takes effect are recorded
            // as zero words.
            if (inputAt.empty()) inputAt.assign(static_cast<size_t>(options.frameDelay), 0);
            // A push happens only when the size equals the target frame, so inputAt[f] is the word
            // for session frame f. With delay 2, the vector becomes [0,0] and frame 0's word goes
            // to index 2.
            if (inputAt.size() == static_cast<size_t>(frame + options.frameDelay)) inputAt.push_back(word);
            advance();
            frame++;
        } else if (result == GGPO_ERRORCODE_PREDICTION_THRESHOLD) {
            stalls++;
        } else {
            EXPECT_EQ(result, GGPO_ERRORCODE_NOT_SYNCHRONIZED);
        }
    }
    // Idle runs every tick, including when skipInput is set, so network traffic and rollbacks keep
    // being processed.
    EXPECT_EQ(ggpo_idle(session, 16), GGPO_OK);
}

void TestPeer::advance() {
    uint32_t inputs[4] = {};
    int flags = 0;
    const GGPOErrorCode result = ggpo_synchronize_input(session, inputs, sizeof inputs, &flags);
    // A refused synchronize returns before stepping, so the game and the session's frame stay in
    // step.
    EXPECT_EQ(result, GGPO_OK);
    if (result != GGPO_OK) return;
    lastDisconnectFlags = static_cast<uint32_t>(flags);
    // The advance-frame callback also calls this during rollbacks, so steps counts re-simulated
    // frames as well.
    game->step(inputs);
    steps++;
    EXPECT_EQ(ggpo_advance_frame(session), GGPO_OK);
}

bool TestPeer::beginGame(const char*) {
    current->running = true;
    return true;
}

// The block is malloc'd here and released only through freeBuffer; liveBuffers counts blocks not
// yet freed, which closeCleanly requires to be zero.
bool TestPeer::saveState(unsigned char** buffer, int* length, int* checksum, int frame) {
    TestPeer& self = *current;
    void* block = std::malloc(self.game->stateSize());
    self.game->saveTo(block);
    *buffer = static_cast<unsigned char*>(block);
    *length = static_cast<int>(self.game->stateSize());
    *checksum = self.game->checksum();
    // The vector grows with zeros. A later save of the same frame after a rollback overwrites the
    // entry, so it keeps the last checksum.
    if (self.checksumAt.size() <= static_cast<size_t>(frame)) self.checksumAt.resize(frame + 1, 0);
    self.checksumAt[frame] = *checksum;
    self.liveBuffers++;
    return true;
}

bool TestPeer::loadState(unsigned char* buffer, int length) {
    // The session must hand back a block of the game's state size.
    EXPECT_EQ(static_cast<size_t>(length), current->game->stateSize());
    current->game->loadFrom(buffer);
    return true;
}

void TestPeer::freeBuffer(void* buffer) {
    std::free(buffer);
    current->liveBuffers--;
    current->freedBuffers++;
}

bool TestPeer::advanceFrame(int) {
    current->advance();
    return true;
}

bool TestPeer::onEvent(GGPOEvent* event) {
    TestPeer& self = *current;
    // eventTimes and eventLeads get zero placeholders that stay parallel to events; tickNext fills
    // them once tick returns.
    self.events.push_back(*event);
    self.eventTimes.push_back(0);
    self.eventLeads.push_back(0);
    // As the game's loop does: whole frames without a step.
    if (event->code == GGPO_EVENTCODE_TIMESYNC) {
        // The next tick is pushed back by frames_ahead periods. For example, 2 frames at 60 per
        // second delays it by 33.3 ms.
        self.nextFrameMs += event->u.timesync.frames_ahead * self.frameMs;
        self.gaveUp += event->u.timesync.frames_ahead;
    }
    return true;
}

bool TestPeer::logState(char* name, unsigned char* buffer, int length) {
    current->logged.emplace_back(name, std::vector<uint8_t>(buffer, buffer + length));
    return true;
}

TestSpectator* TestSpectator::current = nullptr;

TestSpectator::TestSpectator(int index_, const MatchOptions& options, VirtualNetwork& network, TestPeer& host)
    : index(index_), address{0x0A000101u + static_cast<uint32_t>(index_), 7100},
      game(options.makeGame(100 + index_)) {
    GGPOSessionCallbacks callbacks{};
    // A spectator never saves, loads or rolls back; the callbacks are there because every
    // session is given them.
    callbacks.begin_game = [](const char*) { return true; };
    // Save, load and advance all report failure.
    callbacks.save_game_state = [](unsigned char**, int*, int*, int) { return false; };
    callbacks.load_game_state = [](unsigned char*, int) { return false; };
    callbacks.free_buffer = [](void*) {};
    callbacks.advance_frame = [](int) { return false; };
    callbacks.on_event = [](GGPOEvent* event) {
        current->events.push_back(*event);
        return true;
    };
    current = this;
    const GGPOTransport transport = network.attach(address);
    char hostIp[GGPO_ADDRESS_LENGTH];
    // The host is addressed the same way peers address one another: by host index + 1 and the
    // host's port.
    std::snprintf(hostIp, sizeof hostIp, "10.0.0.%d", host.index + 1);
    EXPECT_EQ(ggpo_start_spectating_with_transport(&session, &callbacks, "test", options.players, 4, &transport,
                                                   hostIp, host.address.second),
              GGPO_OK);
    const std::vector<uint8_t> key = options.keyFor ? options.keyFor(100 + index) : options.matchKey;
    if (!key.empty()) {
        EXPECT_EQ(ggpo_set_match_key(session, key.data(), static_cast<int>(key.size())), GGPO_OK);
    }
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_SPECTATOR;
    std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "10.0.1.%d", index + 1);
    player.u.remote.port = address.second;
    // This call enters the host's session, so the host's callbacks must resolve to the host.
    TestPeer::current = &host;
    EXPECT_EQ(ggpo_add_player(host.session, &player, &handle), GGPO_OK);
}

TestSpectator::~TestSpectator() {
    close();
}

void TestSpectator::close() {
    if (!session) return;
    current = this;
    ggpo_close_session(session);
    session = nullptr;
}

void TestSpectator::tick() {
    current = this;
    EXPECT_EQ(ggpo_idle(session, 16), GGPO_OK);
    GGPONetworkStats stats{};
    ASSERT_EQ(ggpo_get_network_stats(session, 1, &stats), GGPO_OK);
    // Plays no more than has arrived, and no more than lag frames short of how far behind it is.
    // For example, 10 queued, 7 behind and lag 4 give 3.
    int toPlay = std::min(stats.network.recv_queue_len, stats.timesync.local_frames_behind - lag);
    int played = 0;
    for (; played < toPlay; played++) {
        uint32_t inputs[4] = {};
        int flags = 0;
        // Stops at the first frame the session refuses.
        if (ggpo_synchronize_input(session, inputs, sizeof inputs, &flags) != GGPO_OK) break;
        // Seeds the initial state, so checksumAt[f] is the state at the start of frame f, as the
        // peers' saved checksums are.
        if (checksumAt.empty()) checksumAt.push_back(game->checksum());
        game->step(inputs);
        EXPECT_EQ(ggpo_advance_frame(session), GGPO_OK);
        frame++;
        checksumAt.push_back(game->checksum());
    }
    mostInOneTick = std::max(mostInOneTick, played);
}

int countEvents(const TestPeer& peer, GGPOEventCode code) {
    return static_cast<int>(std::count_if(peer.events.begin(), peer.events.end(),
                                          [&](const GGPOEvent& e) { return e.code == code; }));
}

// Counts are recovered as rate × seconds and rounded. For example, 3 and 6 rollbacks give 2.0; one
// peer with none while another had some gives infinity.
double MatchReport::rollbackRatio() const {
    int most = 0, fewest = INT32_MAX;
    for (const PeerFigures& peer : peers) {
        const int rollbacks = static_cast<int>(std::lround(peer.rollbacksPerSecond * seconds));
        most = std::max(most, rollbacks);
        fewest = std::min(fewest, rollbacks);
    }
    if (most == 0) return 0;
    return fewest == 0 ? INFINITY : static_cast<double>(most) / fewest;
}

// For example, 62 and 60 steps a second give about 0.033. A peer that never stepped gives
// infinity.
double MatchReport::stepRateSpread() const {
    double fastest = 0, slowest = INFINITY;
    for (const PeerFigures& peer : peers) {
        fastest = std::max(fastest, peer.stepsPerSecond);
        slowest = std::min(slowest, peer.stepsPerSecond);
    }
    return slowest > 0 ? fastest / slowest - 1 : INFINITY;
}

std::string MatchReport::peerColumns() const {
    std::string rollbacks, resimulated, without, played, steps;
    char text[32];
    for (size_t i = 0; i < peers.size(); i++) {
        const char* sep = i == 0 ? "" : "/";
        std::snprintf(text, sizeof text, "%s%.2f", sep, peers[i].rollbacksPerSecond);
        rollbacks += text;
        std::snprintf(text, sizeof text, "%s%d", sep, peers[i].framesResimulated);
        resimulated += text;
        std::snprintf(text, sizeof text, "%s%d", sep, peers[i].framesWithoutStep);
        without += text;
        std::snprintf(text, sizeof text, "%s%.2f", sep, peers[i].framesPerSecond);
        played += text;
        std::snprintf(text, sizeof text, "%s%.1f", sep, peers[i].stepsPerSecond);
        steps += text;
    }
    // The row is cut off at 511 characters.
    char row[512];
    std::snprintf(row, sizeof row, "%s | %s | %s | %s | %s | %.2f | %.2f%%", rollbacks.c_str(),
                  resimulated.c_str(), without.c_str(), played.c_str(), steps.c_str(), rollbackRatio(),
                  stepRateSpread() * 100);
    return row;
}

std::string MatchReport::row(const std::string& condition) const {
    char text[256];
    std::snprintf(text, sizeof text, "| %-34s | %8.2f | %4d | %6d | %7.0f | %3d |", condition.c_str(),
                  rollbacksPerSecond, longestRollback, framesStalled, bytesPerSecondPerPeer, maxLead);
    return text;
}

Match::Match(MatchOptions options_) : options(std::move(options_)), network(options.seed) {
    if (!options.makeGame) {
        const int players = options.players;
        // The default game is a deterministic TestGame for every peer, the reference (-1)
        // included.
        options.makeGame = [players](int) { return std::make_unique<TestGame>(players); };
    }
    if (!options.script) options.script = randomScript(options.seed);
    network.setConditions(options.link);
    // A separate generator, derived from the seed, makes the start offsets repeat for each seed.
    std::mt19937 random(options.seed * 7919u + 1u);
    for (int i = 0; i < options.players; i++) {
        peers.push_back(std::make_unique<TestPeer>(i, options, network));
        // Peers without a rate keep the 60-per-second default.
        if (static_cast<size_t>(i) < options.frameRates.size())
            peers.back()->frameMs = 1000.0 / options.frameRates[i];
        // Start offsets are uniform in [0, startSpreadMs] ms.
        peers.back()->nextFrameMs = options.startSpreadMs > 0
                                        ? std::uniform_int_distribution<int>(0, options.startSpreadMs)(random)
                                        : 0;
    }
}

Match::~Match() {
    // Destroys the peers before the spectators, which reverse member order would otherwise destroy
    // first.
    peers.clear();
}

TestSpectator& Match::addSpectator(int host) {
    const int index = static_cast<int>(spectators.size());
    spectators.push_back(std::make_unique<TestSpectator>(index, options, network, *peers[host]));
    // The first tick is due at the current virtual time.
    spectators.back()->nextFrameMs = network.now();
    return *spectators.back();
}

::testing::AssertionResult Match::spectatorAgrees(int s) {
    // Called for its idle pass, which runs pending rollbacks.
    settledFrame();
    const TestSpectator& spectator = *spectators[s];
    if (spectator.frame < 1) return ::testing::AssertionFailure() << "spectator " << s << " played nothing";
    for (auto& peer : peers) {
        // Compares only frames the peer has passed by more than the prediction window.
        const int32_t last = std::min<int32_t>(spectator.frame, peer->frame - GGPO_MAX_PREDICTION_FRAMES - 1);
        for (int32_t f = 0; f <= last; f++)
            if (peer->checksumAt[f] != spectator.checksumAt[f])
                return ::testing::AssertionFailure()
                       << "spectator " << s << " differs from peer " << peer->index << " at frame " << f;
    }
    return ::testing::AssertionSuccess() << spectator.frame << " frames agree";
}

void Match::tickNext() {
    TestSpectator* watcher = nullptr;
    // Only open spectators compete; the earliest one due is chosen.
    for (auto& spectator : spectators)
        if (spectator->session && (!watcher || spectator->nextFrameMs < watcher->nextFrameMs))
            watcher = spectator.get();
    TestPeer* next = peers.front().get();
    for (auto& peer : peers)
        if (peer->nextFrameMs < next->nextFrameMs) next = peer.get();
    // A spectator runs only when it is due strictly earlier than every peer; ties go to the peer.
    if (watcher && watcher->nextFrameMs < next->nextFrameMs) {
        const uint32_t at = static_cast<uint32_t>(watcher->nextFrameMs);
        // The clock only moves forward; a loop that is late runs at the current time.
        if (at > network.now()) network.advanceTo(at);
        watcher->tick();
        watcher->nextFrameMs += watcher->frameMs;
        return;
    }
    const uint32_t at = static_cast<uint32_t>(next->nextFrameMs);
    if (at > network.now()) network.advanceTo(at);
    const size_t before = next->events.size();
    next->tick();
    int32_t slowest = INT32_MAX;
    for (auto& peer : peers)
        if (peer.get() != next) slowest = std::min(slowest, peer->frame);
    for (size_t k = before; k < next->events.size(); k++) {
        next->eventTimes[k] = network.now();
        next->eventLeads[k] = next->frame - slowest;
    }
    next->nextFrameMs += next->frameMs;
    // Peers that have stopped adding input, or whose game has not begun, are left out of maxLead.
    for (auto& a : peers)
        for (auto& b : peers)
            if (a->running && b->running && !a->skipInput && !b->skipInput)
                maxLead = std::max(maxLead, a->frame - b->frame);
}

bool Match::runUntil(int32_t frames) {
    // The tick budget is generous: 600 frames with 2 players allows 600·2·40 + 100000 = 148000
    // ticks.
    const long limit = static_cast<long>(frames) * options.players * 40 + 100000;
    for (long n = 0; n < limit; n++) {
        int32_t least = INT32_MAX;
        for (auto& peer : peers)
            if (!peer->skipInput) least = std::min(least, peer->frame);
        if (least >= frames) return true;
        tickNext();
    }
    for (auto& peer : peers) {
        // On running out, each peer's frame, stall count and event codes are printed.
        std::printf("peer %d: frame %d, stalls %d, events", peer->index, peer->frame, peer->stalls);
        for (const GGPOEvent& e : peer->events)
            std::printf(" %d", e.code);
        std::printf("\n");
    }
    return false;
}

void Match::runFor(uint32_t ms) {
    const uint32_t end = network.now() + ms;
    while (network.now() < end)
        tickNext();
}

int32_t Match::settledFrame() const {
    // Once the last rollbacks have run, every frame up to the prediction window behind the
    // slowest peer is confirmed everywhere.
    int32_t settled = INT32_MAX;
    for (auto& peer : peers) {
        TestPeer::current = peer.get();
        // A zero timeout runs pending work without waiting.
        ggpo_idle(peer->session, 0);
        settled = std::min(settled, peer->frame - GGPO_MAX_PREDICTION_FRAMES - 1);
        // Also no later than the last recorded local word, since agreesWithReference reads inputAt
        // up to this frame.
        settled = std::min(settled, static_cast<int32_t>(peer->inputAt.size()) - 1);
    }
    return settled;
}

::testing::AssertionResult Match::agreesWithReference() {
    const int32_t settled = settledFrame();
    if (settled < 1) return ::testing::AssertionFailure() << "nothing settled";
    // The reference is built with index -1 and fed only the recorded inputs.
    std::unique_ptr<GameAdapter> reference = options.makeGame(-1);
    for (int32_t f = 0; f <= settled; f++) {
        // Taken before stepping, to match saved checksums, which describe the start of each frame.
        const int32_t expected = reference->checksum();
        for (auto& peer : peers) {
            if (peer->checksumAt.size() <= static_cast<size_t>(f) || peer->checksumAt[f] != expected)
                return ::testing::AssertionFailure()
                       << "peer " << peer->index << " differs from the reference at frame " << f << " of "
                       << settled;
        }
        uint32_t inputs[4] = {};
        for (auto& peer : peers)
            inputs[peer->index] = peer->inputAt[f];
        reference->step(inputs);
    }
    return ::testing::AssertionSuccess() << settled << " frames agree";
}

::testing::AssertionResult Match::peersAgree(int a, int b, int32_t from) {
    settledFrame(); // runs the last rollbacks
    const TestPeer& x = *peers[a];
    const TestPeer& y = *peers[b];
    // Only frames both peers are past by more than the prediction window count.
    const int32_t last = std::min(x.frame, y.frame) - GGPO_MAX_PREDICTION_FRAMES - 1;
    if (last < from) return ::testing::AssertionFailure() << "nothing settled after frame " << from;
    for (int32_t f = from; f <= last; f++)
        if (x.checksumAt[f] != y.checksumAt[f])
            return ::testing::AssertionFailure() << "peers " << a << " and " << b << " differ at frame " << f;
    return ::testing::AssertionSuccess();
}

MatchReport Match::report() const {
    MatchReport r;
    r.seconds = network.now() / 1000.0;
    int rollbacks = 0;
    for (auto& peer : peers) {
        GGPONetworkStats stats{};
        // Stats are read through another player's handle: player 1's for peer 0, player 0's
        // otherwise.
        const int remote = peer->index == 0 ? 1 : 0;
        if (ggpo_get_network_stats(peer->session, peer->handles[remote], &stats) == GGPO_OK) {
            rollbacks += stats.session.rollbacks;
            r.longestRollback = std::max(r.longestRollback, stats.session.longest_rollback);
            r.datagramsDropped += stats.session.datagrams_dropped;
        }
        r.framesStalled = std::max(r.framesStalled, peer->stalls);
        PeerFigures figures;
        figures.rollbacksPerSecond = stats.session.rollbacks / r.seconds;
        figures.framesResimulated = stats.session.rollback_frames;
        figures.framesWithoutStep = peer->stalls + peer->gaveUp;
        figures.framesPerSecond = peer->frame / r.seconds;
        figures.stepsPerSecond = peer->steps / r.seconds;
        r.peers.push_back(figures);
        r.bytesPerSecondPerPeer += static_cast<double>(network.bytesSent(peer->address));
    }
    // The total rollback rate is averaged over the peers.
    r.rollbacksPerSecond = rollbacks / r.seconds / static_cast<double>(peers.size());
    // Per link: what one peer sends to one other peer.
    r.bytesPerSecondPerPeer /=
        r.seconds * static_cast<double>(peers.size()) * static_cast<double>(peers.size() - 1);
    r.maxLead = maxLead;
    return r;
}

::testing::AssertionResult Match::closeCleanly() {
    // Spectators close first.
    for (auto& spectator : spectators)
        spectator->close();
    for (auto& peer : peers) {
        peer->close();
        if (peer->liveBuffers != 0)
            return ::testing::AssertionFailure()
                   << "peer " << peer->index << " leaked " << peer->liveBuffers << " states";
    }
    // Every attached transport, one per peer and one per spectator, must have been closed.
    if (network.closedTransports() != static_cast<int>(peers.size() + spectators.size()))
        return ::testing::AssertionFailure() << network.closedTransports() << " transports closed";
    return ::testing::AssertionSuccess();
}

} // namespace rollback_test
