// The fighters of a full room are checked before the match starts, as the creator checks ours:
// a peer's fighter text that our reader refuses or changes, or a fighter that breaks the budget,
// has no stance moves or puts a move in a slot of another kind, ends the start with a message
// naming the player and the reason, and is never swapped for an empty fighter.

#include "net/room_fighters.h"

#include "services/save.h"
#include "data/shipped_data.h"
#include "net/net_game.h"
#include "support/sim_moves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using nlohmann::json;

namespace {
constexpr const char* PeerAddress = "10.0.0.7:50000";

// A room as the lobby's status answer gives it: our fighter and the peer's text.
Lobby::Room roomWithPeerText(const Player::Config& own, const json& peerConfig) {
    json peer = {{"remote", PeerAddress}};
    if (!peerConfig.is_null()) peer["config"] = peerConfig;
    return Lobby::getRoomFromJSON(
        {{"code", 5},
         {"player_max", 2},
         {"player_count", 2},
         {"player_data", {peer, {{"remote", "localhost"}, {"config", own.saveToText()}}}}});
}

class RoomFighters : public ::testing::Test {
protected:
    void SetUp() override {
        fighter = sim::registerMoveset();
        sim::registerAnimation("rfSuper", MoveCategory::Super, {sim::key(5)});
    }
    void TearDown() override {
        for (int slot = 0; slot < Move::Total; slot++)
            if (fighter.moves[slot].rfind("sim_", 0) == 0) g::save.animationCache.erase(fighter.moves[slot]);
        g::save.animationCache.erase("rfSuper");
    }
    Player::Config fighter;
};

TEST_F(RoomFighters, APeersFighterThatOursWouldRefuseEndsTheStartNamingThePlayer) {
    ASSERT_EQ(fighterProblem(fighter, ""), "") << "the test's fighter is a good one";
    const auto changed = [this](const std::function<void(Player::Config&)>& change) {
        Player::Config config = fighter;
        change(config);
        return json(config.saveToText());
    };
    const auto wearing = [this](size_t pieces) {
        Player::Config config = fighter;
        config.clothes.assign(pieces, {"hat", 1, 2, 3});
        return json(config.saveToText());
    };
    std::string deep = fighter.saveToText();
    deep.insert(1, R"("x":)" + std::string(20, '[') + std::string(20, ']') + ",");
    std::string tinted = fighter.saveToText();
    tinted.insert(1, R"("clothes":[{"name":"hat","r":300,"g":0,"b":0}],)");
    struct Case {
        const char* name;
        json peerConfig;
        std::string reason; // "" when the fighter may play
    };
    const Case cases[] = {
        {"the same fighter", json(fighter.saveToText()), ""},
        {"no fighter text", json(nullptr), "sent no fighter"},
        {"a fighter text of another kind", json(7), "sent no fighter"},
        {"too large", json(std::string(PlayerConfig::MaxTextSize + 1, ' ') + "{}"),
         "longer than 16384 bytes"},
        {"not JSON", json("{\"moves\":"), "not a fighter"},
        {"over 32 clothes", wearing(PlayerConfig::MaxClothes + 1), "more than 32 clothes"},
        {"32 clothes", wearing(PlayerConfig::MaxClothes), ""},
        {"too deep", json(deep), "nests deeper than 8 levels"},
        {"colours outside 0-255", json(tinted), "colours are outside 0 to 255"},
        {"empty", json(Player::Config{}.saveToText()), "no stance moves"},
        {"no stance moves", changed([](Player::Config& c) {
             for (int slot = 0; slot < Move::Custom00; slot++)
                 c.moves[slot] = "";
         }),
         "no stance moves"},
        {"only unknown stance moves", changed([](Player::Config& c) {
             for (int slot = 0; slot < Move::Custom00; slot++)
                 c.moves[slot] = "noSuchMove";
         }),
         "no stance moves"},
        {"25 supers", changed([](Player::Config& c) {
             for (int slot = Move::Custom00; slot <= Move::Custom24; slot++) {
                 c.moves[slot] = "rfSuper";
                 c.motions[slot] = "236236C";
             }
         }),
         "costs 50 points, over the budget of 30"},
        {"supers padded to cost nothing", changed([](Player::Config& c) {
             for (int slot = Move::Custom00; slot <= Move::Custom24; slot++) {
                 c.moves[slot] = "rfSuper";
                 c.motions[slot] = std::string(36, '5') + "C";
             }
         }),
         "costs 100 points, over the budget of 30"},
        {"a super in the stand slot", changed([](Player::Config& c) { c.moves[Move::Stand] = "rfSuper"; }),
         "its Stand slot holds a Super move"},
        {"a stance move in a custom slot",
         changed([](Player::Config& c) { c.moves[Move::Custom03] = c.moves[Move::Stand]; }),
         "its Custom03 slot holds a Stand move"},
    };
    for (const Case& c : cases) {
        const Lobby::Room room = roomWithPeerText(fighter, c.peerConfig);
        const std::string message = checkRoomFighters(room);
        if (c.reason.empty()) {
            EXPECT_EQ(message, "") << c.name;
            continue;
        }
        EXPECT_NE(message.find("player 1 (10.0.0.7:50000)"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    }
}

// Our own fighter is held to the same rules, and the message says it is ours.
TEST_F(RoomFighters, OurOwnFighterIsCheckedToo) {
    Player::Config costly = fighter;
    for (int slot = Move::Custom00; slot <= Move::Custom24; slot++)
        costly.moves[slot] = "rfSuper";
    const Lobby::Room room = roomWithPeerText(costly, json(fighter.saveToText()));
    const std::string message = checkRoomFighters(room);
    EXPECT_NE(message.find("Your fighter (player 2)"), std::string::npos) << message;
    EXPECT_NE(message.find("costs 100 points"), std::string::npos) << message;
}

// The start ends at once with the message, before a datagram is sent or a session is made.
TEST_F(RoomFighters, TheMatchStartEndsWithTheMessage) {
    Lobby::Room room = roomWithPeerText(fighter, json(std::string(PlayerConfig::MaxTextSize + 1, ' ')));
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(NetGame::prepare(room));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The fighter of player 1 (10.0.0.7:50000) cannot play: its text is longer"),
              std::string::npos)
        << err;
    EXPECT_EQ(NetGame::ggpo, nullptr);
}

// The ready-made fighters pass every check, with their prices under the mended rule.
using ShippedFighters = shipped::FightersTest;

TEST_F(ShippedFighters, PassTheChecksAPeersFighterMeets) {
    for (size_t i = 0; i < roster.size(); i++) {
        PlayerConfig read;
        std::string problem;
        ASSERT_TRUE(read.loadFromText(roster[i].saveToText(), &problem)) << "fighter " << i;
        EXPECT_EQ(fighterProblem(read, problem), "") << "fighter " << i;
        std::printf("fighter %zu: %d points\n", i, read.calculatePoints(g::save.animationSource));
    }
}
} // namespace
