// The game's side of spectators in the lobby: running rooms read from the list apart from open
// ones, a status answer's spectators read as a stranger's, and the serving peer's door, which
// hands its session exactly the spectator addresses the lobby lists for its own room.

#include "net/lobby.h"
#include "net/spectator_door.h"
#include "support/virtual_network.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {
// Checks both the split between joinable and running rooms and the refusal of a malformed running
// list.
TEST(SpectatorLobby, RunningRoomsAreListedApartAndHostileListsRefused) {
    std::string problem;
    const json answer = json::parse(R"({"response":"OK","rooms":[{"code":1,"player_count":1,"player_max":2}],
        "running":[{"code":2,"player_count":2,"player_max":2,"spectator_count":1,"spectator_max":4}]})");
    // Without the third argument only the "rooms" array is read, so the room with code 2 stays out
    // and one room comes back.
    ASSERT_EQ(Lobby::readRoomList(answer, problem)->size(), 1u) << "rooms to join only, unless asked";
    // With true the running list is read as well; the checks below show open rooms first, then
    // running ones, each with its running flag and spectator counts.
    const auto rooms = Lobby::readRoomList(answer, problem, true);
    ASSERT_TRUE(rooms) << problem;
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_FALSE((*rooms)[0].running);
    EXPECT_EQ((*rooms)[0].code, 1);
    EXPECT_TRUE((*rooms)[1].running);
    EXPECT_EQ((*rooms)[1].code, 2);
    EXPECT_EQ((*rooms)[1].spectator_count, 1);
    EXPECT_EQ((*rooms)[1].spectator_max, 4);

    // Each case swaps only the "running" value of the valid answer and names a fragment the
    // problem text must contain.
    struct Case {
        const char* what;
        json running;
        const char* problem;
    };
    const Case cases[] = {
        {"not a list", json("many"), "not a list"},
        {"a room that is no object", json::array({1}), "not a room"},
        {"more rooms than a list holds", json(std::vector<json>(Lobby::MaxListedRooms + 1, json::object())),
         "at most"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so one hostile value never carries into the next case.
        json hostile = answer;
        hostile["running"] = c.running;
        // Cleared so the search below can only match the text this case produced.
        problem.clear();
        // A refusal is an empty result: the whole answer is dropped, the valid "rooms" part
        // included.
        EXPECT_FALSE(Lobby::readRoomList(hostile, problem, true)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(SpectatorLobby, AStatusNamesAtMostAsManySpectatorsAsARoomAdmits) {
    json spectators = json::array({json::object({{"remote", "localhost"}}), 7, json::object({{"remote", 5}}),
                                   json::object({{"remote", "10.0.0.9:7001"}})});
    for (int i = 0; i < 20; i++)
        spectators.push_back({{"remote", "10.0.1." + std::to_string(i) + ":7000"}});
    const Lobby::Room room = Lobby::getRoomFromJSON({{"code", 4},
                                                     {"player_count", 2},
                                                     {"player_max", 2},
                                                     {"spectator_count", 1},
                                                     {"spectator_max", 8},
                                                     {"spectators", spectators}});
    // The counts come from their own fields, not from the list: one spectator is reported while
    // the list holds far more entries.
    EXPECT_EQ(room.spectator_count, 1);
    EXPECT_EQ(room.spectator_max, 8);
    ASSERT_EQ(room.spectators.size(), Lobby::MaxSpectators);
    // Order is kept and only objects with a text remote remain; 7 and the object with remote 5 are
    // passed over, so the address text becomes the second entry.
    EXPECT_EQ(room.spectators[0], "localhost");
    EXPECT_EQ(room.spectators[1], "10.0.0.9:7001"); // what is not an address text is skipped
    EXPECT_FALSE(room.watching) << "never read from the lobby";
}

TEST(SpectatorLobby, TheDoorServesTheListedSpectatorsOfItsRoomOnce) {
    // The session runs on a transport from the test's virtual network, so no real socket is
    // opened.
    rollback_test::VirtualNetwork network(1);
    const GGPOTransport transport = network.attach({0x0A000001u, 7000});
    GGPOSessionCallbacks callbacks{};
    // Each callback returns at once; the session is never advanced here, only given spectators and
    // asked for their stats.
    callbacks.save_game_state = [](unsigned char**, int*, int*, int) { return false; };
    callbacks.load_game_state = [](unsigned char*, int) { return false; };
    callbacks.free_buffer = [](void*) {};
    callbacks.advance_frame = [](int) { return false; };
    GGPOSession* session = nullptr;
    ASSERT_EQ(ggpo_start_session_with_transport(&session, &callbacks, "test", 2, 4, &transport), GGPO_OK);

    SpectatorDoor door;
    // The door is bound to room code 42; answers about any other code must add nobody.
    door.open(42);
    // Builds a status answer for the given room code with one object holding "remote" per address.
    const auto status = [](int code, std::vector<std::string> remotes) {
        json spectators = json::array();
        for (const std::string& remote : remotes)
            spectators.push_back({{"remote", remote}});
        return json{{"code", code}, {"player_count", 2}, {"player_max", 2}, {"spectators", spectators}};
    };
    struct Case {
        const char* what;
        json answer;
        int added;
    };
    // Cases run in order against the same door, so the last case's count of one shows that the two
    // addresses already served are not added again.
    const Case cases[] = {
        {"another room's spectators", status(43, {"10.0.0.5:7000"}), 0},
        {"a refused poll", json(nullptr), 0},
        {"two spectators and things that are no address",
         status(42, {"10.0.0.5:7000", "localhost", "x:1", "10.0.0.6:7001"}), 2},
        {"the same two again, and a third", status(42, {"10.0.0.5:7000", "10.0.0.6:7001", "10.0.0.7:7000"}),
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(door.admit(session, c.answer), c.added) << c.what;
    // Two from the third case plus one from the last; "localhost" and "x:1" were not counted.
    EXPECT_EQ(door.served(), 3);
    // The session serves exactly those three.
    for (int s = 0; s < GGPO_MAX_SPECTATORS; s++) {
        GGPONetworkStats stats{};
        EXPECT_EQ(ggpo_get_network_stats(session, GGPO_SPECTATOR_HANDLE_BASE + s, &stats) == GGPO_OK, s < 3)
            << s;
    }
    door.close();
    ggpo_close_session(session);
}
} // namespace
