#pragma once
// Peers of a rollback session on the in-memory network, each running its own copy of a game
// through the session's callbacks, played frame by frame as the game's loop plays them: add the
// local input, advance when the session agrees, idle. Inputs come from a seeded script, so a
// reference run of the game with the true inputs tells what every peer must have reached.

#include "net/rollback/rollback.h"
#include "virtual_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rollback_test {

// A game the harness can drive: a fixed-size state, a step over four 4-byte input words.
class GameAdapter {
public:
    virtual ~GameAdapter() = default;
    virtual size_t stateSize() const = 0;
    virtual void saveTo(void* block) const = 0;
    virtual void loadFrom(const void* block) = 0;
    virtual void step(const uint32_t inputs[4]) = 0;
    // A digest of the state's canonical bytes.
    virtual int32_t checksum() const = 0;
};

// The small test game: positions moved by direction bits and a running mix of every input.
// `hiddenCounter` makes it deliberately non-deterministic: a value outside the state leaks in.
class TestGame final : public GameAdapter {
public:
    struct State {
        int32_t frame = 0;
        uint32_t mix = 2166136261u;
        int32_t x[4] = {};
        int32_t y[4] = {};
    };
    explicit TestGame(int players, bool nondeterministic = false)
        : players_(players), nondeterministic_(nondeterministic) {}

    size_t stateSize() const override { return sizeof(State); }
    void saveTo(void* block) const override { *static_cast<State*>(block) = state; }
    void loadFrom(const void* block) override { state = *static_cast<const State*>(block); }
    void step(const uint32_t inputs[4]) override;
    int32_t checksum() const override;

    State state;
    // When set, the step adds one to the mix at this frame: a peer that goes its own way.
    int32_t corruptAtFrame = -1;

private:
    int players_;
    bool nondeterministic_;
    uint32_t hiddenCounter_ = 0;
};

// The script: for each peer and frame, the buttons its player holds.
using InputScript = std::function<uint32_t(int peer, int32_t frame)>;
// Directions held for a few frames and an occasional press, hashed from the seed.
InputScript randomScript(uint32_t seed);

struct MatchOptions {
    int players = 2;
    uint32_t seed = 1;
    LinkConditions link;
    int frameDelay = 0;
    int startSpreadMs = 100; // peers start their loops up to this much apart
    // Each peer's loop rate in frames a second (60 when not given): games whose frame pacing
    // differs a little, as real machines' do.
    std::vector<double> frameRates;
    int disconnectTimeoutMs = 3000;
    int notifyStartMs = 1000;
    uint32_t predictionMask = 0xFFFFFFFFu;
    // Given to every peer with ggpo_set_match_key when not empty; keyFor overrides it per peer.
    std::vector<uint8_t> matchKey;
    std::function<std::vector<uint8_t>(int peer)> keyFor;
    std::function<std::unique_ptr<GameAdapter>(int peer)> makeGame;
    InputScript script;
    // When set, the peers read their input as a game's loop does, once per tick whether the
    // session takes it or not: `offer` gives the tick's word, `taken` says the session took it.
    std::function<uint32_t(int peer)> offer;
    std::function<void(int peer)> taken;
};

// One peer: its game, its session, and what it saw.
class TestPeer {
public:
    TestPeer(int index, const MatchOptions& options, VirtualNetwork& network);
    ~TestPeer();

    // One iteration of the game's loop.
    void tick();
    // The advance-frame callback's work, also done by tick for a normal frame.
    void advance();
    void close();
    // The callbacks a session of this peer is started with.
    static GGPOSessionCallbacks callbacks();

    int index;
    VirtualNetwork::Address address;
    GGPOSession* session = nullptr;
    GGPOPlayerHandle handles[4] = {};
    std::unique_ptr<GameAdapter> game;
    const MatchOptions& options;
    int32_t frame = 0; // frames played (the session's current frame)
    int stalls = 0;    // frames the session refused to advance after running
    int steps = 0;     // game steps, those a rollback re-simulates included
    int gaveUp = 0;    // frames given up to the time sync
    double frameMs = 1000.0 / 60.0; // the loop's period
    bool running = false;
    int liveBuffers = 0;
    int freedBuffers = 0;
    std::vector<int32_t> checksumAt; // last checksum saved for each frame
    std::vector<uint32_t> inputAt;   // the local input used at each session frame
    std::vector<GGPOEvent> events;
    // What the session handed the state-logging callback: the name and the block.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> logged;
    std::vector<uint32_t> eventTimes;
    std::vector<int32_t> eventLeads; // frames ahead of the slowest other peer when raised
    double nextFrameMs = 0;
    uint32_t lastDisconnectFlags = 0;
    bool skipInput = false; // idle only, as a peer whose game has stopped adding input

    static TestPeer* current;

private:
    static bool beginGame(const char*);
    static bool saveState(unsigned char** buffer, int* length, int* checksum, int frame);
    static bool loadState(unsigned char* buffer, int length);
    static void freeBuffer(void* buffer);
    static bool advanceFrame(int);
    static bool onEvent(GGPOEvent* event);
    static bool logState(char* name, unsigned char* buffer, int length);
};

// A spectator of the match: its own copy of the game, fed by the session that watches through
// one peer. Each tick it plays what arrived down to `lag` frames behind the serving peer's
// confirmed frame, as the game's loop does.
class TestSpectator {
public:
    TestSpectator(int index, const MatchOptions& options, VirtualNetwork& network, TestPeer& host);
    ~TestSpectator();
    void tick();
    void close();

    int index;
    VirtualNetwork::Address address;
    GGPOSession* session = nullptr;
    GGPOPlayerHandle handle = GGPO_INVALID_HANDLE; // on the host
    std::unique_ptr<GameAdapter> game;
    int32_t frame = 0;
    int lag = 4;
    // Frames played in the tick that played the most: the catching up.
    int mostInOneTick = 0;
    double frameMs = 1000.0 / 60.0;
    double nextFrameMs = 0;
    std::vector<int32_t> checksumAt; // the state's checksum at the start of each frame played
    std::vector<GGPOEvent> events;
    static TestSpectator* current;
};

// What one peer did over a run.
struct PeerFigures {
    double rollbacksPerSecond = 0;
    int framesResimulated = 0;
    int framesWithoutStep = 0;  // refused by the session or given up to the time sync
    double framesPerSecond = 0; // frames played, each once
    double stepsPerSecond = 0;  // game steps, re-simulated ones included
};

// What a run measured, over all peers.
struct MatchReport {
    std::vector<PeerFigures> peers;
    // Most against fewest of the peers' rollbacks (0 when none rolled back), and the peers'
    // fastest step rate (re-simulated steps included) against their slowest, less one.
    double rollbackRatio() const;
    double stepRateSpread() const;
    // The per-peer figures as "a / b / ..." columns.
    std::string peerColumns() const;
    double seconds = 0;
    double rollbacksPerSecond = 0; // per peer
    int longestRollback = 0;
    int framesStalled = 0; // most of any peer
    double bytesPerSecondPerPeer = 0;
    int maxLead = 0; // most frames any peer was ahead of another
    int datagramsDropped = 0;
    std::string row(const std::string& condition) const;
};

class Match {
public:
    explicit Match(MatchOptions options);
    ~Match();

    // Plays until every peer has played `frames` frames; false when the step limit ran out.
    bool runUntil(int32_t frames);
    // Plays on for `ms` of virtual time.
    void runFor(uint32_t ms);
    // Every peer agrees with the reference run for every frame all of them have confirmed.
    ::testing::AssertionResult agreesWithReference();
    // Peers a and b saved the same checksum for every frame both confirmed from `from` on.
    ::testing::AssertionResult peersAgree(int a, int b, int32_t from = 0);
    MatchReport report() const;
    // Closes every session; the buffers must all be back.
    ::testing::AssertionResult closeCleanly();

    // A spectator watching through peer `host`, which is told its address; it starts ticking now.
    TestSpectator& addSpectator(int host = 0);
    // Spectator s saved the same checksums as the players for every frame it played and every
    // player has confirmed.
    ::testing::AssertionResult spectatorAgrees(int s);

    MatchOptions options;
    VirtualNetwork network;
    std::vector<std::unique_ptr<TestPeer>> peers;
    std::vector<std::unique_ptr<TestSpectator>> spectators;
    int maxLead = 0;

private:
    void tickNext();
    int32_t settledFrame() const;
};

int countEvents(const TestPeer& peer, GGPOEventCode code);

} // namespace rollback_test
