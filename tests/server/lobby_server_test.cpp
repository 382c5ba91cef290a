// The lobby over real HTTP: a room's whole life, passwords, membership and racing joins.

#include "server/lobby_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using nlohmann::json;

namespace {
// Polls `condition` for up to `seconds`.
template <class Condition> bool eventually(Condition condition, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

bool listed(int port, int code) {
    const Answer answer = post(port, listRequest());
    for (const json& room : answer.body.value("rooms", json::array()))
        if (room.value("code", -1) == code) return true;
    return false;
}

std::string response(const Answer& answer) {
    return answer.body.is_object() ? answer.body.value("response", std::string("<none>")) : "<not json>";
}
} // namespace

TEST(LobbyServer, RoomLifeFromCreateToExpiry) {
    LobbyProcess lobby({"--member-timeout-ms", "2500", "--housekeeping-ms", "100"});
    const int port = lobby.port();
    const int code = createRoom(port, 2, "pw");
    ASSERT_GT(code, 0);
    EXPECT_TRUE(listed(port, code));

    // The game claims its public address; the lobby publishes the request's source instead.
    ASSERT_EQ(response(post(port, joinRequest(code, "pw", "198.51.100.1:50001", R"({"moves":["a"]})"))),
              "OK");
    ASSERT_EQ(response(post(port, joinRequest(code, "pw", ":50002", R"({"moves":["b"]})"))), "OK");
    EXPECT_FALSE(listed(port, code)) << "a full room leaves the list";

    json first = post(port, statusRequest(code, "198.51.100.1:50001")).body;
    const json second = post(port, statusRequest(code, ":50002")).body;
    // The full room gives both members one fresh key for their match datagrams.
    const std::string key = first.value("match_key", "");
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_EQ(second.value("match_key", ""), key);
    first.erase("match_key");
    EXPECT_EQ(first, json::parse(R"({"code":)" + std::to_string(code) + R"(,"player_count":2,"player_max":2,
        "player_data":[{"config":"{\"moves\":[\"a\"]}","remote":"localhost"},
                       {"config":"{\"moves\":[\"b\"]}","remote":"127.0.0.1:50002"}],"response":"OK",
        "spectator_count":0,"spectator_max":4,"spectators":[]})"));
    EXPECT_EQ(second["player_data"][0]["remote"], "127.0.0.1:50001");
    EXPECT_EQ(second["player_data"][1]["remote"], "localhost");
    EXPECT_FALSE(first.dump().find("pw") != std::string::npos) << "no password in a status answer";

    // A poll may report the member's round trip to the lobby; the room sees it, and a ping that is
    // not a number of milliseconds is no ping.
    for (const json& ping : {json("fast"), json(-3), json(1LL << 40), json(12.5)}) {
        json request = statusRequest(code, ":50002");
        request["ping"] = ping;
        EXPECT_FALSE(post(port, request).body["player_data"][1].contains("ping")) << ping;
    }
    json reporting = statusRequest(code, ":50002");
    reporting["ping"] = 37;
    ASSERT_EQ(response(post(port, reporting)), "OK");
    EXPECT_EQ(post(port, statusRequest(code, "198.51.100.1:50001")).body["player_data"][1]["ping"], 37);

    // A repeated join is the same member; a third player finds the room full.
    EXPECT_EQ(response(post(port, joinRequest(code, "pw", ":50001"))), "OK");
    EXPECT_EQ(post(port, statusRequest(code, ":50001")).body["player_count"], 2);
    EXPECT_EQ(response(post(port, joinRequest(code, "pw", ":50003"))), "room full");

    // A leave moves the later player down and reopens the room.
    EXPECT_EQ(response(post(port, leaveRequest(code, ":50001"))), "OK");
    const json after = post(port, statusRequest(code, ":50002")).body;
    EXPECT_EQ(after["player_count"], 1);
    EXPECT_FALSE(after.contains("match_key")) << "no key while the room is not full";
    ASSERT_EQ(after["player_data"].size(), 1u);
    EXPECT_EQ(after["player_data"][0]["remote"], "localhost");
    EXPECT_TRUE(listed(port, code));

    // The remaining player stops polling: dropped, and the empty room goes with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(response(post(port, statusRequest(code, ":50002"))), "no such room");
    EXPECT_FALSE(listed(port, code));
}

TEST(LobbyServer, SilentMemberDroppedWhilePollingOneStays) {
    LobbyProcess lobby({"--member-timeout-ms", "1500", "--housekeeping-ms", "100"});
    const int port = lobby.port();
    const int code = createRoom(port, 4);
    for (const char* remote : {":50001", ":50002", ":50003"})
        ASSERT_EQ(response(post(port, joinRequest(code, "", remote))), "OK");
    // Only the third keeps polling: the first two go and it moves down to slot 0.
    ASSERT_TRUE(eventually([&] {
        const json status = post(port, statusRequest(code, ":50003")).body;
        return status.value("player_count", -1) == 1;
    }));
    const json status = post(port, statusRequest(code, ":50003")).body;
    EXPECT_EQ(status["player_data"][0]["remote"], "localhost");
}

TEST(LobbyServer, UnjoinedAndFullRoomsExpire) {
    LobbyProcess lobby({"--empty-room-timeout-ms", "1000", "--full-room-keep-ms", "3500",
                        "--member-timeout-ms", "300", "--housekeeping-ms", "100"});
    const int port = lobby.port();
    const int empty = createRoom(port);
    const int full = createRoom(port);
    ASSERT_EQ(response(post(port, joinRequest(full, "", ":50001"))), "OK");
    ASSERT_EQ(response(post(port, joinRequest(full, "", ":50002"))), "OK");
    // Full: its players went to their match and stopped polling, yet late polls still see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(listed(port, empty));
    EXPECT_EQ(post(port, statusRequest(full, ":50001")).body.value("player_count", -1), 2);
    EXPECT_TRUE(
        eventually([&] { return response(post(port, statusRequest(full, ":50001"))) == "no such room"; }));
}

TEST(LobbyServer, PasswordsAreCheckedAndKeptRaw) {
    LobbyProcess lobby;
    const int port = lobby.port();
    // '+' and '%' would be changed by form decoding; the lobby reads the raw body.
    const std::string password = "a+b%20c d\xc3\xa9";
    const int code = createRoom(port, 2, password);
    for (const char* wrong : {"", "a b%20c d\xc3\xa9", "a+b c d\xc3\xa9", "A+b%20c d\xc3\xa9"}) {
        const Answer answer = post(port, joinRequest(code, wrong, ":50001"));
        EXPECT_EQ(answer.status, 403) << wrong;
        EXPECT_EQ(response(answer), "wrong password") << wrong;
    }
    EXPECT_EQ(response(post(port, joinRequest(code, password, ":50001"))), "OK");
    // An open room takes any password.
    const int open = createRoom(port);
    EXPECT_EQ(response(post(port, joinRequest(open, "whatever", ":50001"))), "OK");
    // The refusals are logged without the passwords tried, in one line written at the latest when
    // the lobby stops.
    ASSERT_TRUE(lobby.stop());
    EXPECT_NE(lobby.output().find("refused 127.0.0.1 4 times: join-room: wrong password (4)"),
              std::string::npos)
        << lobby.output();
    EXPECT_EQ(lobby.output().find("a+b"), std::string::npos);
    EXPECT_EQ(lobby.output().find("b%20c"), std::string::npos);
}

TEST(LobbyServer, OnlyMembersSeeARoomAndLeaveIt) {
    LobbyProcess lobby;
    const int port = lobby.port();
    const int code = createRoom(port);
    ASSERT_EQ(response(post(port, joinRequest(code, "", ":50001"))), "OK");
    const Answer stranger = post(port, statusRequest(code, ":50009"));
    EXPECT_EQ(stranger.status, 403);
    EXPECT_EQ(stranger.body, json::parse(R"({"response":"not a member of this room"})"));
    EXPECT_EQ(response(post(port, leaveRequest(code, ":50009"))), "not a member of this room");
    EXPECT_EQ(response(post(port, statusRequest(code + 1, ":50001"))), "no such room");
    // The list shows no addresses, fighters or passwords.
    const json rooms = post(port, listRequest()).body["rooms"];
    ASSERT_EQ(rooms.size(), 1u);
    for (const json& room : rooms)
        EXPECT_EQ(room.size(), 3u) << room;
}

TEST(LobbyServer, JoinAtASlot) {
    LobbyProcess lobby;
    const int port = lobby.port();
    const int code = createRoom(port, 4);
    // Slots stay contiguous: only the next free slot can be asked for.
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":50001", "{}", 1))), "slot taken");
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":50001", "{}", 0))), "OK");
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":50002", "{}", 0))), "slot taken");
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":50002", "{}", 1))), "OK");
    EXPECT_EQ(post(port, statusRequest(code, ":50002")).body["player_count"], 2);
}

TEST(LobbyServer, RacingJoinsNeverOverfillARoom) {
    LobbyProcess lobby({"--threads", "16", "--max-rooms-per-address", "100"});
    const int port = lobby.port();
    for (int round = 0; round < 10; round++) {
        const int code = createRoom(port);
        std::atomic<int> accepted{0};
        std::atomic<int> overfilled{0};
        std::vector<std::thread> racers;
        for (int racer = 0; racer < 4; racer++)
            racers.emplace_back([&, racer] {
                const std::string remote = ":" + std::to_string(51000 + racer);
                if (response(post(port, joinRequest(code, "", remote))) == "OK") accepted++;
                const json status = post(port, statusRequest(code, remote)).body;
                if (status.value("player_count", 0) > 2) overfilled++;
            });
        for (std::thread& racer : racers)
            racer.join();
        EXPECT_EQ(accepted, 2) << "round " << round;
        EXPECT_EQ(overfilled, 0) << "round " << round;
    }
}

TEST(LobbyServer, TrustsForwardedAddressOnlyFromTheNamedProxy) {
    LobbyProcess direct;
    int code = createRoom(direct.port());
    // Without --trust-proxy the header is anyone's claim and is ignored.
    ASSERT_EQ(response(post(direct.port(), joinRequest(code, "", ":50001"), "203.0.113.9")), "OK");
    ASSERT_EQ(response(post(direct.port(), joinRequest(code, "", ":50002"))), "OK");
    EXPECT_EQ(post(direct.port(), statusRequest(code, ":50002")).body["player_data"][0]["remote"],
              "127.0.0.1:50001");

    LobbyProcess proxied({"--trust-proxy", "127.0.0.1"});
    code = createRoom(proxied.port());
    ASSERT_EQ(response(post(proxied.port(), joinRequest(code, "", ":50001"), "10.9.9.9, 203.0.113.9")), "OK");
    ASSERT_EQ(response(post(proxied.port(), joinRequest(code, "", ":50002"), "203.0.113.10")), "OK");
    const json status = post(proxied.port(), statusRequest(code, ":50002"), "203.0.113.10").body;
    EXPECT_EQ(status["player_data"][0]["remote"], "203.0.113.9:50001");
    EXPECT_EQ(status["player_data"][1]["remote"], "localhost");
    // The same port from another address is another player.
    EXPECT_EQ(response(post(proxied.port(), statusRequest(code, ":50002"), "203.0.113.11")),
              "not a member of this room");
    EXPECT_EQ(response(post(proxied.port(), joinRequest(code, "", ":50003"), "not-an-address")),
              "this lobby speaks IPv4 only");
}

TEST(LobbyServer, HealthAnswersForLoadBalancersOtherGetsDoNot) {
    LobbyProcess lobby;
    httplib::Client client("127.0.0.1", lobby.port());
    client.set_read_timeout(std::chrono::seconds(10));
    const auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(json::parse(health->body, nullptr, false), json::parse(R"({"response":"OK"})"));
    const auto other = client.Get("/");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(json::parse(other->body, nullptr, false).value("response", ""),
              "not found: POST a lobby request");
}

TEST(LobbyServer, StopsCleanlyOnSigterm) {
    LobbyProcess lobby;
    createRoom(lobby.port());
    EXPECT_TRUE(lobby.stop()) << lobby.output();
}

TEST(LobbyServer, AnswersItsHealthCheckAndNoOtherGet) {
    LobbyProcess lobby;
    httplib::Client client("127.0.0.1", lobby.port());
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    const auto health = client.Get("/health");
    ASSERT_TRUE(health) << lobby.output();
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, R"({"response":"OK"})");
    // Any other GET is still refused in the lobby's own JSON shape.
    const auto other = client.Get("/healthz");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(json::parse(other->body, nullptr, false).value("response", ""),
              "not found: POST a lobby request");
}

// Watching over HTTP: the creator's limit, the password, the room's answers counting spectators
// apart from players, and the list of running rooms.
TEST(LobbyServer, SpectatorsWatchARunningRoom) {
    LobbyProcess lobby;
    const int port = lobby.port();
    json create = createRequest(2, "pw");
    for (const json& bad : {json(-1), json(9), json("4"), json(2.5)}) {
        create["spectator_max"] = bad;
        EXPECT_EQ(response(post(port, create)), "bad spectator_max: from 0 to 8 may watch") << bad;
    }
    create["spectator_max"] = 1;
    const json created = post(port, create).body;
    const int code = created.value("code", -1);
    ASSERT_GT(code, 0) << created;
    const auto watch = [&](const std::string& password, const std::string& remote) {
        return response(post(
            port, {{"reason", "watch-room"}, {"code", code}, {"password", password}, {"remote", remote}}));
    };
    ASSERT_EQ(response(post(port, joinRequest(code, "pw", ":50001"))), "OK");
    EXPECT_EQ(watch("pw", ":50005"), "the room's match has not started");
    ASSERT_EQ(response(post(port, joinRequest(code, "pw", ":50002"))), "OK");
    EXPECT_EQ(watch("nope", ":50005"), "wrong password");
    EXPECT_EQ(watch("pw", ":50001"), "this address already holds a slot in this room");
    ASSERT_EQ(watch("pw", ":50005"), "OK");
    EXPECT_EQ(watch("pw", ":50006"), "no more spectators in this room");

    const json player = post(port, statusRequest(code, ":50001")).body;
    const json spectator = post(port, statusRequest(code, ":50005")).body;
    EXPECT_EQ(player["spectators"], json::parse(R"([{"remote":"127.0.0.1:50005"}])"));
    EXPECT_EQ(spectator["spectators"], json::parse(R"([{"remote":"localhost"}])"));
    for (const json& seen : {player, spectator}) {
        EXPECT_EQ(seen["player_count"], 2);
        EXPECT_EQ(seen["spectator_count"], 1);
        EXPECT_EQ(seen["spectator_max"], 1);
    }
    EXPECT_EQ(spectator["match_key"], player["match_key"]) << "the spectator checks the host's datagrams";
    EXPECT_EQ(spectator["player_data"][0]["remote"], "127.0.0.1:50001");

    const json list = post(port, listRequest()).body;
    EXPECT_TRUE(list["rooms"].empty());
    EXPECT_EQ(list["running"],
              json::parse(R"([{"code":)" + std::to_string(code) +
                          R"(,"player_count":2,"player_max":2,"spectator_count":1,"spectator_max":1}])"));
    ASSERT_EQ(response(post(port, leaveRequest(code, ":50005"))), "OK");
    EXPECT_EQ(post(port, statusRequest(code, ":50005")).status, 403);
    EXPECT_EQ(watch("pw", ":50006"), "OK") << "the place it left";
}

// What a member says about its other addresses is taken only where it cannot point the room's
// traffic elsewhere: its outside address must be the one its requests come from, and its local
// ones go only to members behind the same address.
TEST(LobbyServer, PassesCandidatesOnOnlyWhereTheyCanBeTrue) {
    LobbyProcess lobby({"--trust-proxy", "127.0.0.1"});
    const int code = createRoom(lobby.port(), 4);
    json join = joinRequest(code, "", ":5000");
    join["candidates"] = json::array({
        {{"kind", "host"}, {"remote", "192.0.2.2:5000"}},
        {{"kind", "srflx"}, {"remote", "198.51.100.2:41000"}},
        {{"kind", "srflx"}, {"remote", "203.0.113.50:41000"}}, // another host's address
        {{"kind", "host"}, {"remote", "127.0.0.1:5000"}},      // would turn datagrams on their sender
        {{"kind", "relay"}, {"remote", "203.0.113.60:3478"}},
        {{"kind", "host"}, {"remote", "192.0.2.2"}},
        "192.0.2.3:5000",
    });
    ASSERT_EQ(response(post(lobby.port(), join, "198.51.100.2")), "OK");
    ASSERT_EQ(response(post(lobby.port(), joinRequest(code, "", ":5001"), "198.51.100.2")), "OK");
    ASSERT_EQ(response(post(lobby.port(), joinRequest(code, "", ":5000"), "198.51.100.6")), "OK");

    const json neighbour = post(lobby.port(), statusRequest(code, ":5001"), "198.51.100.2").body;
    EXPECT_EQ(
        neighbour["player_data"][0]["candidates"],
        json::parse(
            R"([{"kind":"host","remote":"192.0.2.2:5000"},{"kind":"srflx","remote":"198.51.100.2:41000"}])"));
    const json stranger = post(lobby.port(), statusRequest(code, ":5000"), "198.51.100.6").body;
    EXPECT_EQ(stranger["player_data"][0]["candidates"],
              json::parse(R"([{"kind":"srflx","remote":"198.51.100.2:41000"}])"));
    EXPECT_EQ(stranger["player_data"][0]["remote"], "198.51.100.2:5000");
    // Nobody is told its own, and a member that sent none has none.
    const json self = post(lobby.port(), statusRequest(code, ":5000"), "198.51.100.2").body;
    EXPECT_FALSE(self["player_data"][0].contains("candidates"));
    EXPECT_FALSE(stranger["player_data"][1].contains("candidates"));
}
