// Peers over a bad network: for each condition, several thousand frames of random inputs, and
// every peer must reach the reference state at every frame all of them have confirmed, never
// run more than the prediction window ahead, and give every state block back.
// The full matrix carries the label soak; the unit run plays a few corners of it.

#include "support/session_harness.h"

#include <cstdio>
#include <string>

namespace rollback_test {
namespace {
struct Condition {
    int roundTripMs;
    int jitterMs;
    double loss;
    bool shuffle; // reordering and duplication
};

std::string describe(int players, const Condition& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%dP rtt %3d jitter %2d loss %2.0f%%%s", players, c.roundTripMs,
                  c.jitterMs, c.loss * 100, c.shuffle ? " reorder+dup" : "");
    return text;
}

void playCondition(int players, const Condition& c, int frames, uint32_t seed, bool keyed = false) {
    SCOPED_TRACE(describe(players, c) + (keyed ? " keyed" : ""));
    MatchOptions options;
    // Every datagram then carries a tag, and a lost or reordered one must not upset that.
    if (keyed) options.matchKey = std::vector<uint8_t>(32, static_cast<uint8_t>(seed));
    options.players = players;
    options.seed = seed;
    options.link.latencyMs = c.roundTripMs / 2;
    options.link.jitterMs = c.jitterMs;
    options.link.loss = c.loss;
    options.link.reorder = c.shuffle ? 0.05 : 0;
    options.link.duplicate = c.shuffle ? 0.05 : 0;
    Match match(options);
    ASSERT_TRUE(match.runUntil(frames)) << "the peers stopped advancing";
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_LE(match.maxLead, GGPO_MAX_PREDICTION_FRAMES + 1);
    for (auto& peer : match.peers)
        EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_DISCONNECTED_FROM_PEER), 0) << "peer " << peer->index;
    const MatchReport report = match.report();
    EXPECT_LE(report.longestRollback, GGPO_MAX_PREDICTION_FRAMES);
    std::printf("%s %s |\n", report.row(describe(players, c) + (keyed ? " keyed" : "")).c_str(),
                report.peerColumns().c_str());
    EXPECT_TRUE(match.closeCleanly());
}

TEST(RollbackMatrix, CornersOfTheBadNetwork) {
    const Condition corners[] = {
        {0, 0, 0, false},
        {150, 20, 0.05, true},
        {300, 20, 0.20, true},
    };
    for (const int players : {2, 4})
        for (const Condition& c : corners)
            playCondition(players, c, 1500, 11);
}

TEST(RollbackMatrix, CornersOfTheBadNetworkWithAMatchKey) {
    const Condition corners[] = {
        {0, 0, 0, false},
        {300, 20, 0.20, true},
    };
    for (const int players : {2, 4})
        for (const Condition& c : corners)
            playCondition(players, c, 1500, 11, true);
}

// How the peers share the work of a match: each peer's rollbacks a second, frames re-simulated,
// frames without a step and steps a second, for the connections players meet, without input delay
// and with the delay the game chooses for that round trip, at 60 frames a second on both sides
// and with one machine's loop a little faster than the other's.
struct Fairness {
    Condition condition;
    int chosenDelay; // what the game picks for the round trip (see InputDelay)
};
const Fairness FairnessConditions[] = {
    {{0, 0, 0, false}, 0},
    {{40, 10, 0.02, false}, 0},
    {{100, 20, 0.05, false}, 1},
    {{150, 30, 0.15, false}, 3},
};

MatchReport playFairness(int players, const Condition& c, int delay, std::vector<double> rates, int frames,
                         uint32_t seed) {
    MatchOptions options;
    options.players = players;
    options.seed = seed;
    options.link.latencyMs = c.roundTripMs / 2;
    options.link.jitterMs = c.jitterMs;
    options.link.loss = c.loss;
    options.frameDelay = delay;
    options.frameRates = std::move(rates);
    Match match(options);
    EXPECT_TRUE(match.runUntil(frames)) << "the peers stopped advancing";
    EXPECT_TRUE(match.agreesWithReference());
    const MatchReport report = match.report();
    EXPECT_TRUE(match.closeCleanly());
    return report;
}

TEST(RollbackMatrixSoak, HowThePeersShareTheRollbacks) {
    std::printf(
        "| condition | delay | loops | rollbacks/s per peer | frames re-simulated | frames without a step "
        "| frames/s | steps/s | rollback ratio | step rate spread |\n");
    for (const int players : {2, 4})
        for (const Fairness& f : FairnessConditions)
            for (const int delay : {0, f.chosenDelay}) {
                for (const bool drift : {false, true}) {
                    std::vector<double> rates(static_cast<size_t>(players), 60.0);
                    if (drift) rates[0] = 61.0, rates[1] = 59.0;
                    const std::string name = describe(players, f.condition);
                    SCOPED_TRACE(name);
                    const MatchReport report = playFairness(players, f.condition, delay, rates, 5000,
                                                            static_cast<uint32_t>(17 + players));
                    std::printf("| %s | %d | %s | %s |\n", name.c_str(), delay, drift ? "61/59" : "60",
                                report.peerColumns().c_str());
                }
                if (f.chosenDelay == 0) break; // the same run twice
            }
}

TEST(RollbackMatrixSoak, EveryConditionForFiveThousandFrames) {
    std::printf(
        "| condition | rollbacks/s | longest | stalled | bytes/s to each peer | max lead | rollbacks/s per "
        "peer | frames re-simulated | frames without a step | frames/s | steps/s | rollback ratio | "
        "step rate spread |\n");
    for (const int players : {2, 4})
        for (const int roundTrip : {0, 60, 150, 300})
            for (const double loss : {0.0, 0.05, 0.20})
                for (const bool shuffle : {false, true})
                    for (const bool keyed : {false, true})
                        playCondition(
                            players, {roundTrip, shuffle ? 20 : 0, loss, shuffle}, 5000,
                            static_cast<uint32_t>(roundTrip * 100 + loss * 1000 + players + shuffle), keyed);
}
} // namespace
} // namespace rollback_test
