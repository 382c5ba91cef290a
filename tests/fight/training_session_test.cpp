// Training mode's session against the small moveset of the fight scenarios: the dummy's guard,
// stance and reactions, recordings, position resets, the health refill and the still clock.
#include "fight/training_session.h"
#include "services/render_instance.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using sim::press;

HitBox box(int damage, int hitStun, int blockStun, float reach = 80) {
    HitBox hit;
    hit.y = 50;
    hit.w = reach;
    hit.h = 20;
    hit.force = {2, 0};
    hit.damage = damage;
    hit.hitStun = hitStun;
    hit.blockStun = blockStun;
    return hit;
}

Frame active(int duration, HitBox hit) {
    Frame frame = sim::key(duration);
    frame.hitBoxes = {hit};
    return frame;
}

void standingMove(Player::Config& config, int slot, const std::string& name, const std::string& motion,
                  std::vector<Frame> keys) {
    Animation& move = sim::registerAnimation(name, MoveCategory::Normal, std::move(keys));
    for (int from : {Move::Stand, Move::WalkForwards, Move::WalkBackwards, Move::Crouch})
        move.from[from] = true;
    config.moves[slot] = name;
    config.motions[slot] = motion;
}

class TrainingTest : public sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // B: two hits far enough apart that the dummy is free again before the second.
        standingMove(
            config, Move::Custom01, "train_string", "B",
            {sim::key(2), active(1, box(5, 4, 4)), sim::key(20), active(1, box(5, 4, 4)), sim::key(5)});
        // C: startup 5, two active frames, ten of recovery: -4 on block, 0 on hit.
        standingMove(config, Move::Custom02, "train_poke", "C",
                     {sim::key(5), active(2, box(10, 11, 7)), sim::key(10)});
        // A sweep that knocks down, put on C by the tests that want it.
        HitBox sweep = box(10, 10, 6);
        sweep.knockdown = true;
        sim::registerAnimation("train_sweep", MoveCategory::Normal, {sim::key(3), active(2, sweep), sim::key(8)})
            .from[Move::Stand] = true;
        // D: two hits the second of which lands inside the first's hit stun.
        standingMove(
            config, Move::Custom03, "train_double", "D",
            {sim::key(2), active(1, box(5, 20, 4)), sim::key(3), active(1, box(7, 10, 4)), sim::key(5)});
    }

    std::unique_ptr<TrainingSession> start(const TrainingSettings& settings, uint64_t seed = 1) {
        auto session = std::make_unique<TrainingSession>(config, config, settings, seed);
        session->reset(TrainingSession::Centre);
        return session;
    }

    static void run(TrainingSession& session, std::string_view keys, int frames = 1) {
        for (int i = 0; i < frames; i++)
            session.step(press(keys));
    }

    static Player& dummyOf(TrainingSession& session) {
        return session.game().players[TrainingSession::DummySlot];
    }

    // The dummy's buttons over `frames` frames in which the player presses nothing.
    static std::vector<Button::Flag> dummyInputs(TrainingSession& session, int frames) {
        std::vector<Button::Flag> seen;
        for (int i = 0; i < frames; i++) {
            session.step(press(""));
            seen.push_back(session.lastInput(TrainingSession::DummySlot));
        }
        return seen;
    }
};

// One two-hit string per guard setting: which hits the dummy takes.
TEST_F(TrainingTest, GuardSettingsDecideWhichHitsOfAStringAreBlocked) {
    const struct {
        int guard;
        int health;
        int blocks;
    } cases[] = {
        {TrainingSettings::NoGuard, 90, 0},
        {TrainingSettings::GuardAll, 100, 2},
        {TrainingSettings::GuardAfterFirstHit, 95, 1},
    };
    for (const auto& c : cases) {
        TrainingSettings settings;
        settings.guard = c.guard;
        auto session = start(settings);
        int blocks = 0;
        int32_t before = Move::Stand;
        session->step(press("B"));
        for (int i = 0; i < 60; i++) {
            session->step(press(""));
            const int32_t move = dummyOf(*session).state.moveIndex;
            if (move == Move::StandBlock && before != Move::StandBlock) blocks++;
            before = move;
        }
        EXPECT_EQ(dummyOf(*session).state.health, c.health) << "guard " << c.guard;
        EXPECT_EQ(blocks, c.blocks) << "guard " << c.guard;
    }
}

TEST_F(TrainingTest, RandomGuardBlocksSomeHitsAndRepeatsWithTheSameSeed) {
    TrainingSettings settings;
    settings.guard = TrainingSettings::GuardRandom;
    const auto outcomes = [&](uint64_t seed) {
        auto session = start(settings, seed);
        std::string taken;
        for (int string = 0; string < 12; string++) {
            session->reset(TrainingSession::Centre);
            session->step(press("B"));
            for (int i = 0; i < 40; i++)
                session->step(press(""));
            taken += std::to_string(100 - dummyOf(*session).state.health) + " ";
        }
        return taken;
    };
    const std::string first = outcomes(7);
    EXPECT_EQ(first, outcomes(7));
    EXPECT_NE(first.find("10 "), std::string::npos) << first;
    EXPECT_NE(first.find("0 "), first.find("10 ")) << first;
    EXPECT_NE(first.find(" 0 "), std::string::npos) << "some string is blocked whole: " << first;
}

TEST_F(TrainingTest, StanceKeepsTheDummyStandingCrouchingOrJumping) {
    for (const int stance : {TrainingSettings::Stand, TrainingSettings::Crouch, TrainingSettings::Jump}) {
        TrainingSettings settings;
        settings.stance = stance;
        auto session = start(settings);
        float highest = 0;
        bool crouched = false;
        for (int i = 0; i < 60; i++) {
            session->step(press(""));
            highest = std::max(highest, dummyOf(*session).state.position.y);
            crouched = crouched || dummyOf(*session).inMove(Move::Crouch);
        }
        EXPECT_EQ(crouched, stance == TrainingSettings::Crouch) << "stance " << stance;
        EXPECT_EQ(highest > 5, stance == TrainingSettings::Jump) << "stance " << stance;
    }
}

// After blocking, the dummy answers on its first free frame with its own jab (motion A).
TEST_F(TrainingTest, TheDummyAnswersLeavingBlockStunWithItsChosenMove) {
    TrainingSettings settings;
    settings.guard = TrainingSettings::GuardAll;
    settings.reaction = TrainingSettings::DoMove;
    settings.reactionMove = Move::Custom00;
    auto session = start(settings);
    session->step(press("C"));
    int freeAt = -1;
    int attackAt = -1;
    bool blocked = false;
    for (int i = 0; i < 80 && attackAt < 0; i++) {
        session->step(press(""));
        const Player& dummy = dummyOf(*session);
        blocked = blocked || dummy.inMove(Move::StandBlock);
        if (blocked && freeAt < 0 && dummy.inMove(Move::Stand)) freeAt = i;
        if (dummy.state.moveIndex == Move::Custom00) attackAt = i;
    }
    ASSERT_TRUE(blocked);
    ASSERT_GE(freeAt, 0);
    EXPECT_EQ(attackAt, freeAt + 1) << "the jab comes out on the first frame the dummy can act";
}

// Each reaction after each way out of stun: leaving block stun, and getting up from a knock-down.
// The reaction comes out on the first frame the dummy can act again.
TEST_F(TrainingTest, ReactionsComeOutOnTheFirstFreeFrameAfterBlockingOrGettingUp) {
    const struct {
        const char* attack; // the move on C
        int guard;
        int reaction;
        int32_t leaving; // the stun the dummy leaves
    } cases[] = {
        {"train_poke", TrainingSettings::GuardAll, TrainingSettings::DoMove, Move::StandBlock},
        {"train_sweep", TrainingSettings::NoGuard, TrainingSettings::DoMove, Move::GetUp},
        {"train_poke", TrainingSettings::GuardAll, TrainingSettings::DoRecording, Move::StandBlock},
        {"train_sweep", TrainingSettings::NoGuard, TrainingSettings::DoRecording, Move::GetUp},
    };
    const std::string poke = config.moves[Move::Custom02];
    for (const auto& c : cases) {
        config.moves[Move::Custom02] = c.attack;
        TrainingSettings settings;
        settings.guard = c.guard;
        settings.reaction = c.reaction;
        settings.reactionMove = Move::Custom00;
        settings.recordings[0] = {press("u").toWord(), press("u").toWord()};
        settings.playbackSlot = 0;
        auto session = start(settings);
        session->step(press("C"));
        int left = -1, reacted = -1;
        bool seen = false;
        for (int i = 0; i < 120 && reacted < 0; i++) {
            session->step(press(""));
            const Player& dummy = dummyOf(*session);
            seen = seen || dummy.inMove(c.leaving);
            if (seen && left < 0 && !dummy.inMove(c.leaving)) left = i;
            const bool reaction = c.reaction == TrainingSettings::DoMove
                                      ? dummy.state.moveIndex == Move::Custom00
                                      : session->lastInput(TrainingSession::DummySlot) == press("u");
            if (reaction) reacted = i;
        }
        const std::string what = std::string(c.attack) + " reaction " + std::to_string(c.reaction);
        ASSERT_TRUE(seen) << what;
        ASSERT_GE(left, 0) << what;
        // The step after the one that set the dummy free takes the reaction: the move shows, the
        // recording's first input is given.
        EXPECT_EQ(reacted, left + 1) << what;
    }
    config.moves[Move::Custom02] = poke;
}

// Under the computer's control the dummy fights: it moves and attacks on its own, the same way for
// the same seed, and a new seed plays differently.
TEST_F(TrainingTest, TheComputerControlsTheDummyAtItsLevel) {
    TrainingSettings settings;
    settings.control = TrainingSettings::Computer;
    settings.cpuLevel = 8;
    const auto play = [&](uint64_t seed) {
        auto session = start(settings, seed);
        std::vector<uint32_t> inputs;
        int attacks = 0;
        int32_t before = Move::Stand;
        for (int i = 0; i < 600; i++) {
            session->step(press(i % 40 < 20 ? "r" : ""));
            inputs.push_back(session->lastInput(TrainingSession::DummySlot).toWord());
            const int32_t move = dummyOf(*session).state.moveIndex;
            attacks += move >= Move::Custom00 && move != before;
            before = move;
        }
        EXPECT_GT(attacks, 0) << "seed " << seed;
        return inputs;
    };
    const std::vector<uint32_t> first = play(5);
    EXPECT_EQ(play(5), first);
    EXPECT_NE(play(6), first);
}

TEST_F(TrainingTest, ARecordingPlaysBackTheSameInputsFrameForFrameFromEitherSide) {
    TrainingSettings settings;
    settings.control = TrainingSettings::Playback;
    settings.playbackLoop = false;
    auto session = start(settings);
    session->reset(TrainingSession::RoundStart); // the dummy stands on the right, facing left
    const std::vector<std::string_view> script = {"l", "l", "l", "", "A", "",  "",  "d", "d", "dl",
                                                  "",  "u", "",  "", "",  "r", "r", "B", "",  ""};
    session->startRecording(1);
    std::vector<Vector2> recordedPath;
    for (const std::string_view keys : script) {
        session->step(press(keys));
        EXPECT_EQ(session->lastInput(TrainingSession::DummySlot), press(keys))
            << "the player drives the dummy";
        EXPECT_EQ(session->lastInput(TrainingSession::PlayerSlot), press("")) << "and not the own fighter";
        recordedPath.push_back(dummyOf(*session).state.position);
    }
    session->stopRecording();
    ASSERT_EQ(session->settings.recordings[1].size(), script.size());

    // Played back where it was recorded: the same inputs, so the same path.
    session->reset(TrainingSession::RoundStart);
    settings = session->settings;
    session->settings.playbackSlot = 1;
    session->playRecording();
    for (size_t i = 0; i < script.size(); i++) {
        session->step(press(""));
        EXPECT_EQ(session->lastInput(TrainingSession::DummySlot), press(script[i])) << "frame " << i;
        EXPECT_EQ(dummyOf(*session).state.position, recordedPath[i]) << "frame " << i;
    }
    EXPECT_FALSE(session->playing());

    // From the left corner the dummy faces right: back and forward swap sides.
    session->reset(TrainingSession::LeftCorner);
    session->playRecording();
    session->step(press(""));
    EXPECT_EQ(session->lastInput(TrainingSession::DummySlot), press("r"));
}

TEST_F(TrainingTest, RecordingStopsAtTenSecondsAndLoopPlaybackStartsOver) {
    TrainingSettings settings;
    settings.control = TrainingSettings::Playback;
    auto session = start(settings);
    session->startRecording(0);
    for (int i = 0; i < TrainingSettings::RecordingFrames + 50; i++)
        session->step(press(i % 3 == 0 ? "d" : ""));
    EXPECT_FALSE(session->recording());
    ASSERT_EQ(session->settings.recordings[0].size(), static_cast<size_t>(TrainingSettings::RecordingFrames));

    // Looping: the frame after the last one is the first one again.
    session->settings.recordings[0] = {press("d").toWord(), press("").toWord(), press("u").toWord()};
    session->reset(TrainingSession::Centre);
    const std::vector<Button::Flag> expected = {press("d"), press(""),  press("u"), press("d"),
                                                press(""),  press("u"), press("d")};
    EXPECT_EQ(dummyInputs(*session, 7), expected);
}

TEST_F(TrainingTest, OnDemandPlaybackWaitsForThePlayer) {
    TrainingSettings settings;
    settings.control = TrainingSettings::Playback;
    settings.playbackLoop = false;
    settings.recordings[2] = {press("u").toWord()};
    settings.playbackSlot = 2;
    auto session = start(settings);
    EXPECT_EQ(dummyInputs(*session, 3), std::vector<Button::Flag>(3));
    session->playRecording();
    EXPECT_EQ(dummyInputs(*session, 2), (std::vector<Button::Flag>{press("u"), press("")}));
}

TEST_F(TrainingTest, AResetRestoresItsSnapshotExactly) {
    TrainingSettings settings;
    settings.guard = TrainingSettings::GuardAfterFirstHit;
    auto session = start(settings);
    const Camera camera = g::video.camera;
    for (int point = 0; point < TrainingSession::ResetPoints; point++) {
        run(*session, "r", 20);
        run(*session, "B");
        run(*session, "u", 7);
        session->reset(static_cast<TrainingSession::ResetPoint>(point));
        const TrainingSession::Snapshot& saved =
            session->resetSnapshot(static_cast<TrainingSession::ResetPoint>(point));
        EXPECT_TRUE(sim::sameSnapshot(session->game().saveState(), saved.state)) << "point " << point;
        EXPECT_EQ(g::video.camera.x, saved.camera.x) << "point " << point;
        EXPECT_EQ(session->meter().length(), 0);
    }
    // Reset and replayed: the same inputs reach the same match.
    session->reset(TrainingSession::Centre);
    run(*session, "C");
    run(*session, "", 30);
    const Game::SaveState once = session->game().saveState();
    session->reset(TrainingSession::Centre);
    run(*session, "C");
    run(*session, "", 30);
    EXPECT_TRUE(sim::sameSnapshot(session->game().saveState(), once));
    g::video.camera = camera;
}

TEST_F(TrainingTest, ResetPointsPlaceTheFightersFacingEachOther) {
    auto session = start({});
    const struct {
        TrainingSession::ResetPoint point;
        float player, dummy;
    } cases[] = {
        {TrainingSession::Centre, -35, 35},
        {TrainingSession::LeftCorner, -298, -368},
        {TrainingSession::RightCorner, 298, 368},
        {TrainingSession::RoundStart, -75, 75},
    };
    for (const auto& c : cases) {
        const Game::SaveState& s = session->resetSnapshot(c.point).state;
        EXPECT_EQ(s.players[0].position.x, c.player) << TrainingSession::ResetPointName[c.point];
        EXPECT_EQ(s.players[1].position.x, c.dummy) << TrainingSession::ResetPointName[c.point];
        EXPECT_EQ(s.players[0].facing, c.player < c.dummy ? 1 : -1);
        EXPECT_EQ(s.players[1].facing, -s.players[0].facing);
    }
}

TEST_F(TrainingTest, HealthRefillsOneSecondAfterTheLastHitAndNoHitKnocksOut) {
    auto session = start({});
    run(*session, "C");
    int guard = 0;
    while (guard++ < 100 && dummyOf(*session).state.health == 100)
        run(*session, "");
    ASSERT_EQ(dummyOf(*session).state.health, 90);
    // Wait out the hit stun: the first frame out of it is the first of the second without a hit.
    while (guard++ < 200 && FrameMeter::classify(dummyOf(*session)).kind == FrameKind::HitStun)
        run(*session, "");
    run(*session, "", TrainingSession::RefillFrames - 2);
    EXPECT_EQ(dummyOf(*session).state.health, 90) << "one frame short of a second";
    run(*session, "");
    EXPECT_EQ(dummyOf(*session).state.health, 100);

    // A hit that would take the last of the health finds it refilled first.
    session->reset(TrainingSession::Centre);
    dummyOf(*session).state.health = 10;
    run(*session, "C");
    run(*session, "", 30);
    EXPECT_EQ(dummyOf(*session).state.health, 90);
    EXPECT_EQ(session->game().state.roundResult, 0);
    EXPECT_EQ(session->combo(TrainingSession::PlayerSlot).lastHit, 10);
    // The clock never moves.
    run(*session, "", 300);
    EXPECT_EQ(session->game().state.timer, session->game().fightSteps());
    EXPECT_FALSE(session->game().state.matchOver);
}

TEST_F(TrainingTest, ComboCounterAddsHitsThatLandInsideTheStun) {
    const struct {
        const char* keys;
        int hits, damage, lastHit;
    } cases[] = {
        {"D", 2, 12, 7}, // the second hit lands in the first one's stun
        {"B", 1, 5, 5},  // the dummy is free again before the second
        {"C", 1, 10, 10},
    };
    for (const auto& c : cases) {
        auto session = start({});
        run(*session, c.keys);
        run(*session, "", 50);
        const ComboCounter& combo = session->combo(TrainingSession::PlayerSlot);
        EXPECT_EQ(combo.hits, c.hits) << c.keys;
        EXPECT_EQ(combo.damage, c.damage) << c.keys;
        EXPECT_EQ(combo.lastHit, c.lastHit) << c.keys;
        EXPECT_EQ(session->combo(TrainingSession::DummySlot).hits, 0);
        EXPECT_EQ(session->lastMove(TrainingSession::PlayerSlot), c.keys[0] == 'C'   ? Move::Custom02
                                                                  : c.keys[0] == 'B' ? Move::Custom01
                                                                                     : Move::Custom03);
    }
}

// The frame meter against a move of known figures: startup 5, two active frames, ten of
// recovery; hit stun 11 and block stun 7, which its frame data gives as 0 on hit and -4 on block.
// The meter shows the startup, active and recovery frames and the stun as they are, and the same
// advantage as the figures.
TEST_F(TrainingTest, FrameMeterShowsTheMovesFramesAndTheAdvantageOfTheExchange) {
    const Animation* poke = g::save.getAnimation("train_poke");
    ASSERT_EQ(poke->getStartup(), 5);
    ASSERT_EQ(poke->getOnHit(), 0);
    ASSERT_EQ(poke->getOnBlock(), -4);
    const struct {
        int guard;
        const char* attacker;
        const char* defender;
        const char* advantage;
    } cases[] = {
        {TrainingSettings::GuardAll, "SSSSSAARRRRRRRRRRF", "FFFFFFBBBBBBBF",
         "\xE2\x88\x92"
         "4"},
        {TrainingSettings::NoGuard, "SSSSSAARRRRRRRRRRF", "FFFFFFHHHHHHHHHHHF", "0"},
    };
    const char letters[] = "FSARHB";
    for (const auto& c : cases) {
        TrainingSettings settings;
        settings.guard = c.guard;
        auto session = start(settings);
        run(*session, "C");
        run(*session, "", 60);
        const FrameMeter& meter = session->meter();
        std::string attacker, defender;
        for (int i = 0; i < meter.length(); i++) {
            attacker += letters[meter.cell(0, i).kind];
            defender += letters[meter.cell(1, i).kind];
        }
        EXPECT_EQ(attacker.substr(0, attacker.find('F') + 1), c.attacker) << "guard " << c.guard;
        EXPECT_EQ(defender.substr(0, defender.find('F', 6) + 1), c.defender) << "guard " << c.guard;
        ASSERT_TRUE(meter.advantage().has_value());
        EXPECT_EQ(FrameMeter::advantageText(*meter.advantage()), c.advantage) << "guard " << c.guard;
    }
}
} // namespace
