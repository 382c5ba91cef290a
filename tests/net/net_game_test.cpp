#include "net/net_game.h"
#include "support/free_port.h"

#include "net/rollback/udp_socket.h"
#include "services/audio.h"
#include "services/online_settings.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"
#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace {
using namespace std::chrono_literals;

Lobby::Room roomOf(std::initializer_list<const char*> remotes) {
    Lobby::Room room;
    room.player_max = static_cast<int>(remotes.size());
    for (const char* remote : remotes)
        room.player_data[static_cast<size_t>(room.player_count++)].remote = remote;
    return room;
}

TEST(NetGameStartTest, EachSlotBecomesASessionPlayer) {
    const Lobby::Room room = roomOf({"10.0.0.7:50000", "localhost"});
    GGPOPlayer remote{}, local{};
    ASSERT_TRUE(NetGame::makePlayer(room, 0, remote));
    EXPECT_EQ(remote.size, static_cast<int>(sizeof(GGPOPlayer)));
    EXPECT_EQ(remote.type, GGPO_PLAYERTYPE_REMOTE);
    EXPECT_EQ(remote.player_num, 1);
    EXPECT_STREQ(remote.u.remote.ip_address, "10.0.0.7");
    EXPECT_EQ(remote.u.remote.port, 50000);
    ASSERT_TRUE(NetGame::makePlayer(room, 1, local));
    EXPECT_EQ(local.type, GGPO_PLAYERTYPE_LOCAL);
    EXPECT_EQ(local.player_num, 2);

    // The longest address still fits its field; texts that are no address are refused.
    GGPOPlayer widest{};
    ASSERT_TRUE(NetGame::makePlayer(roomOf({"255.255.255.255:65535", "localhost"}), 0, widest));
    EXPECT_STREQ(widest.u.remote.ip_address, "255.255.255.255");
    for (const char* bad : {"1.2.3:5", "1.2.3.4:99999", "1111.2.3.4:5", "999999999999999999999.1.1.1:1"}) {
        GGPOPlayer refused{};
        EXPECT_FALSE(NetGame::makePlayer(roomOf({bad, "localhost"}), 0, refused)) << bad;
    }
}

// A real session on a free loopback port; the peer is another loopback port, so nothing that
// the session may send leaves the machine.
TEST(NetGameStartTest, TheOwnSlotPlaysWithSeatZeroAndTheOthersTakeNoLocalInput) {
    g::save.port = freePort(true);
    Lobby::Room room = roomOf({("127.0.0.1:" + std::to_string(freePort(true))).c_str(), "localhost"});
    room.player_data[0].config.moves[Move::Custom00] = "other_jab";
    room.player_data[1].config.moves[Move::Custom00] = "own_jab";
    ASSERT_TRUE(NetGame::start(room));
    EXPECT_NE(NetGame::ggpo, nullptr);
    EXPECT_EQ(NetGame::game.playerCount, 2);
    EXPECT_EQ(NetGame::game.roundsToWin, 3);
    EXPECT_EQ(NetGame::game.roundTime, 99);
    EXPECT_EQ(NetGame::game.players[0].seat, -1);
    EXPECT_EQ(NetGame::game.players[1].seat, 0);
    EXPECT_EQ(NetGame::game.players[0].config.moves[Move::Custom00], "other_jab");
    EXPECT_EQ(NetGame::game.players[1].config.moves[Move::Custom00], "own_jab");
    EXPECT_EQ(NetGame::game.state.round, 1);
    NetGame::close();
    EXPECT_EQ(NetGame::ggpo, nullptr);
}

// The input delay of a match is the player's setting when it names a number of frames, otherwise
// what the round trip asks for (none measured here: no delay).
TEST(NetGameStartTest, TheInputDelayFollowsTheSetting) {
    StoreWorkDir dir;
    for (const int32_t setting : {3, 0, OnlineSettings::AutoDelay}) {
        SCOPED_TRACE(setting);
        OnlineSettings online;
        online.inputDelay = setting;
        ASSERT_TRUE(online.saveToFile(OnlineSettings::file()));
        g::save.port = freePort(true);
        const Lobby::Room room =
            roomOf({"localhost", ("127.0.0.1:" + std::to_string(freePort(true))).c_str()});
        testing::internal::CaptureStdout();
        ASSERT_TRUE(NetGame::start(room));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(NetGame::inputDelay(), setting < 0 ? 0 : setting);
        EXPECT_NE(out.find("input delay " + std::to_string(NetGame::inputDelay()) + " frames"),
                  std::string::npos)
            << out;
        NetGame::close();
    }
}

TEST(NetGameStartTest, BadRoomsFailTheStartAndTheSessionIsClosed) {
    g::save.port = freePort(true);
    const std::string peer = "127.0.0.1:" + std::to_string(freePort(true));
    struct Case {
        Lobby::Room room;
        const char* message;
    };
    const Case cases[] = {
        {roomOf({peer.c_str(), "1.2.3:5", "localhost"}), "GGPO: Failed to add local player\n"},
        {roomOf({peer.c_str(), "127.0.0.1:9"}), "GGPO: The room has no slot of this player\n"},
        {roomOf({"localhost", "localhost"}), "GGPO: The room has no slot of this player\n"},
        {roomOf({"localhost"}), "GGPO: The room has no slot of this player\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NetGame::start(c.room));
        NetGame::close();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(NetGame::ggpo, nullptr);
    }
}

// Peers compare fingerprints of the room's move data before a match: two rooms whose second
// fighter differs in one slot only, by a jab that hits one point harder, must not pass as equal,
// whichever slot it is.
TEST(NetGameStartTest, MoveFingerprintsTellAFighterDifferingInOneSlotApart) {
    sim::registerAttack("fingerprint_jab", sim::jabBox(12));
    sim::registerAttack("fingerprint_harder_jab", sim::jabBox(13));
    const auto room = [](int changedSlot) {
        Lobby::Room built = roomOf({"10.0.0.7:50000", "localhost"});
        for (int i = 0; i < 2; i++)
            built.player_data[static_cast<size_t>(i)].config.moves.fill("fingerprint_jab");
        if (changedSlot >= 0)
            built.player_data[1].config.moves[static_cast<size_t>(changedSlot)] = "fingerprint_harder_jab";
        return built;
    };
    const uint64_t same = NetGame::moveFingerprint(room(-1));
    EXPECT_EQ(NetGame::moveFingerprint(room(-1)), same);
    for (const int slot : {static_cast<int>(Move::Custom00), static_cast<int>(Move::Custom12),
                           static_cast<int>(Move::Custom24), static_cast<int>(Move::Jump)})
        EXPECT_NE(NetGame::moveFingerprint(room(slot)), same) << Move::String[slot];
    g::save.animationCache.erase("fingerprint_jab");
    g::save.animationCache.erase("fingerprint_harder_jab");
}

// A time-sync event never sleeps (a sleep inside the frame-limited loop is mostly absorbed by the
// limiter's own wait): the loop gives up that many whole frames, the latest figure counting.
TEST(NetGameEventTest, EachEventWritesItsLineAndTimeSyncGivesUpTheFramesAhead) {
    const std::pair<GGPOEventCode, const char*> lines[] = {
        {GGPO_EVENTCODE_CONNECTED_TO_PEER, "GGPO Connected to Peer\n"},
        {GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER, "GGPO Synchronizing\n"},
        {GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER, "GGPO Synchronized!\n"},
        {GGPO_EVENTCODE_RUNNING, "GGPO Running\n"},
        {GGPO_EVENTCODE_DISCONNECTED_FROM_PEER, "GGPO Disconnected from Peer\n"},
        {GGPO_EVENTCODE_CONNECTION_INTERRUPTED, "GGPO Connection Interrupted\n"},
        {GGPO_EVENTCODE_CONNECTION_RESUMED, "GGPO Connection Resumed\n"},
        {static_cast<GGPOEventCode>(999), ""},
    };
    for (const auto& [code, line] : lines) {
        GGPOEvent event{};
        event.code = code;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(NetGame::onEvent(&event));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    }
    const struct {
        int framesAhead;
        int givenUp;
    } syncs[] = {
        {3, 3}, {1, 1}, {0, 0}, {GGPO_MAX_PREDICTION_FRAMES + 5, GGPO_MAX_PREDICTION_FRAMES}, {-2, 0}};
    for (const auto& c : syncs) {
        GGPOEvent sync{};
        sync.code = GGPO_EVENTCODE_TIMESYNC;
        sync.u.timesync.frames_ahead = c.framesAhead;
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(NetGame::onEvent(&sync));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 40ms)
            << c.framesAhead << " frames ahead is no sleep";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "GGPO Timesync\n");
        EXPECT_EQ(NetGame::framesToGiveUp(), c.givenUp) << c.framesAhead;
    }
}

// The frames a time sync asks for are given up as frames without a step, every other frame, so
// that the match never freezes for long and the lead shrinks by exactly that much.
TEST(NetGameEventTest, GivenUpFramesAreSpreadFramesWithoutAStep) {
    NetGame::game = Game();
    NetGame::game.players[0].seat = 0;
    NetGame::game.players[1].seat = -1;
    NetGame::game.init(2, 3, 99);
    GGPOSessionCallbacks callbacks{
        NetGame::beginGame,  NetGame::saveGameState, NetGame::loadGameState, nullptr,
        NetGame::freeBuffer, NetGame::advanceFrame,  NetGame::onEvent};
    ASSERT_EQ(ggpo_start_synctest(&NetGame::ggpo, &callbacks, "Skirmora", 2, 4, 1), GGPO_OK);
    for (int i = 0; i < 2; i++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.type = GGPO_PLAYERTYPE_LOCAL;
        player.player_num = i + 1;
        ASSERT_EQ(ggpo_add_player(NetGame::ggpo, &player, &NetGame::handle[i]), GGPO_OK);
    }
    const auto frame = [] {
        unsigned char* buffer = nullptr;
        int length = 0;
        NetGame::saveGameState(&buffer, &length, nullptr, 0);
        const int64_t played = reinterpret_cast<NetGame::Snapshot*>(buffer)->frame;
        NetGame::freeBuffer(buffer);
        return played;
    };
    NetGame::step(); // the session starts with the first input
    GGPOEvent sync{};
    sync.code = GGPO_EVENTCODE_TIMESYNC;
    sync.u.timesync.frames_ahead = 3;
    testing::internal::CaptureStdout();
    NetGame::onEvent(&sync);
    testing::internal::GetCapturedStdout();
    std::string stepped;
    for (int i = 0; i < 9; i++) {
        const int64_t before = frame();
        NetGame::step();
        stepped += frame() == before ? '-' : 'S';
    }
    EXPECT_EQ(stepped, "-S-S-SSSS");
    EXPECT_EQ(NetGame::framesToGiveUp(), 0);
    ggpo_close_session(NetGame::ggpo);
    NetGame::ggpo = nullptr;
}

// The session hands back what the save callback made; anything of another size is refused
// before a byte of it is read.
TEST(NetGameSnapshotTest, LoadRefusesABufferOfAnotherSize) {
    NetGame::game = Game();
    NetGame::game.playerCount = 2;
    NetGame::game.state.timer = 1234;
    unsigned char* buffer = nullptr;
    int length = 0, checksum = 0;
    ASSERT_TRUE(NetGame::saveGameState(&buffer, &length, &checksum, 0));
    EXPECT_EQ(length, static_cast<int>(sizeof(NetGame::Snapshot)));
    EXPECT_NE(checksum, 0);
    NetGame::game.state.timer = 99;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NetGame::loadGameState(buffer, length - 1));
    EXPECT_FALSE(NetGame::loadGameState(nullptr, length));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(NetGame::game.state.timer, 99);
    EXPECT_TRUE(NetGame::loadGameState(buffer, length));
    EXPECT_EQ(NetGame::game.state.timer, 1234);
    NetGame::freeBuffer(buffer);
    NetGame::freeBuffer(nullptr);
}

// A sync test session rolls back eight frames and simulates them again on every frame. Through
// the online match's callbacks the match must end where a plain local run ends: same snapshot,
// same camera to the bit, and every sound heard as often as in the plain run.
class NetGameRollbackTest : public sim::SimTest {
protected:
    static constexpr const char* Heard[] = {"hit_light", "hit_hard", "block", "round_1"};

    void SetUp() override {
        sim::SimTest::SetUp();
        // Long sounds, so that every start is still playing when they are counted.
        const std::vector<sf::Int16> samples(22050 * 60, 0);
        for (const char* name : Heard) {
            auto buffer = std::make_unique<sf::SoundBuffer>();
            buffer->loadFromSamples(samples.data(), samples.size(), 1, 22050);
            std::swap(buffer, g::save.soundCache[name]);
            kept.emplace_back(name, std::move(buffer));
        }
    }
    void TearDown() override {
        sim::silence();
        for (auto& [name, buffer] : kept)
            std::swap(buffer, g::save.soundCache[name]);
    }

    // Walk in after the intro, then jab every 20 frames; the other fighter stands.
    static Button::Flag script(int player, int frame) {
        if (player != 0 || frame < 180) return {};
        if (frame < 300) return sim::press("r");
        return sim::press(frame % 20 == 0 ? "A" : "");
    }

    void prepare(Game& game) {
        game = Game();
        for (int i = 0; i < 2; i++)
            game.players[i].setConfig(config);
        g::video.camera = Camera{0, 50, 256, 144};
        game.init(2, 3, 99);
    }

    static int soundsHeard() {
        int count = 0;
        for (const char* name : Heard)
            count += sim::timesPlayed(name);
        return count;
    }

    std::vector<std::pair<const char*, std::unique_ptr<sf::SoundBuffer>>> kept;
};

TEST_F(NetGameRollbackTest, RollbacksMoveNeitherTheMatchNorTheCameraNorTheSounds) {
    constexpr int Frames = 600;
    // While the fighter walks in, the camera is still easing after it.
    constexpr int Walking = 250;
    Game& game = NetGame::game;
    prepare(game);
    Camera walkingCamera;
    for (int frame = 0; frame < Frames; frame++) {
        for (int i = 0; i < 2; i++)
            game.players[i].input = script(i, frame);
        game.advanceFrame();
        if (frame == Walking) walkingCamera = g::video.camera;
    }
    const Game::SaveState expected = game.saveState();
    const Camera expectedCamera = g::video.camera;
    const int expectedSounds = soundsHeard();
    ASSERT_GE(expectedSounds, 3) << "the script must land hits";
    sim::silence();

    prepare(game);
    GGPOSessionCallbacks callbacks{
        NetGame::beginGame,  NetGame::saveGameState, NetGame::loadGameState, nullptr,
        NetGame::freeBuffer, NetGame::advanceFrame,  NetGame::onEvent};
    ASSERT_EQ(ggpo_start_synctest(&NetGame::ggpo, &callbacks, "Skirmora", 2, 4, 8), GGPO_OK);
    GGPOPlayerHandle handles[2];
    for (int i = 0; i < 2; i++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.type = GGPO_PLAYERTYPE_LOCAL;
        player.player_num = i + 1;
        ASSERT_EQ(ggpo_add_player(NetGame::ggpo, &player, &handles[i]), GGPO_OK);
    }
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < Frames; frame++) {
        for (int i = 0; i < 2; i++) {
            uint32_t word = script(i, frame).toWord();
            ASSERT_EQ(ggpo_add_local_input(NetGame::ggpo, handles[i], &word, 4), GGPO_OK) << frame;
        }
        NetGame::advanceFrame(0);
        if (frame == Walking) {
            EXPECT_EQ(std::memcmp(&g::video.camera, &walkingCamera, sizeof walkingCamera), 0)
                << g::video.camera.x << " against " << walkingCamera.x;
        }
    }
    NetGame::close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the sync test found the re-simulation differs";
    EXPECT_TRUE(sim::sameSnapshot(game.saveState(), expected));
    EXPECT_EQ(std::memcmp(&g::video.camera, &expectedCamera, sizeof expectedCamera), 0)
        << g::video.camera.x << "," << g::video.camera.y << " against " << expectedCamera.x << ","
        << expectedCamera.y;
    EXPECT_EQ(soundsHeard(), expectedSounds);
    EXPECT_EQ(g::audio.getVolume(), 100);
}
} // namespace
