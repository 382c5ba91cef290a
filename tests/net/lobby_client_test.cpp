/*
 * Exercises the lobby client from the game's side: FakeLobby serves canned answers and records
 * each request body and content type, while LobbyProcess and TurnProcess run a real lobby and
 * relay on this machine. Tests aim the client by rewriting g::save.serverList, port and
 * networkAddress, and those that set these directly put the earlier values back, since g::save is
 * shared by every test in the process. Requests are compared as exact compact JSON text with
 * sorted keys. Answers are sorted into accepted and refused shapes. Time bounds check that
 * unreachable, forbidden or silent hosts give up within seconds.
 */
#include "net/lobby.h"
#include "support/fake_lobby.h"
#include "support/free_port.h"

#include "net/rollback/udp_socket.h"
#include "server/lobby_process.h"
#include "services/save.h"
#include "support/turn_process.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {
// The remote text the tests expect the client to send: the fixed host part followed by whatever
// port g::save.getPort() reports at that moment, so it follows any port a test has set.
std::string ownRemote() {
    return "203.0.113.7:" + std::to_string(g::save.getPort());
}
} // namespace

// The status body holds only code, reason and remote, keys in alphabetical order and no spaces, so
// the password set on the room is not sent; the answer's fields are then written into the room.
TEST(LobbyClient, StatusPollSendsCompactSortedJson) {
    FakeLobby lobby({R"({"response":"OK","code":12,"player_max":2,"player_count":1})"});
    Lobby::Room room;
    room.code = 12;
    room.password = "secret";
    ASSERT_TRUE(Lobby::statusRoom(room));
    ASSERT_EQ(lobby.received().size(), 1u);
    EXPECT_EQ(lobby.received()[0], R"({"code":12,"reason":"status-room","remote":")" + ownRemote() + "\"}");
    EXPECT_EQ(lobby.contentTypes()[0], "application/json");
    // The service never carries the password back.
    EXPECT_EQ(room.password, "");
    // The code 12 matches what was set, while player_count 1 is new and taken from the answer.
    EXPECT_EQ(room.code, 12);
    EXPECT_EQ(room.player_count, 1);
}

// Each canned answer is put to all five calls. Only a text whose "response" is exactly the string
// "OK" is accepted, so "ok", an array, "BAD", HTML and a bare JSON string all fail. Among accepted
// answers createRoom returns the code only when it is an integer that fits (7), while "7", 7.0 and
// the oversized 4294967303 give -1, and fetchRooms counts "rooms" only when it is an array.
TEST(LobbyClient, AnswersThatAreNotOkOrNotJson) {
    struct Case {
        const char* answer;
        // What joinRoom, leaveRoom and statusRoom each return for this answer.
        bool accepted;
        // What createRoom returns: the room code, or -1 when the answer has no usable code.
        int created;
        size_t listed;
    };
    const std::vector<Case> cases = {
        {R"({"response":"OK"})", true, -1, 0},
        {R"({"response":"OK","rooms":[]})", true, -1, 0},
        {R"({"response":"OK","code":"7","rooms":{}})", true, -1, 0},
        {R"({"response":"OK","code":7.0})", true, -1, 0},
        {R"({"response":"OK","code":4294967303})", true, -1, 0},
        {R"({"response":"OK","code":7,"rooms":[{"code":1},{"code":2}]})", true, 7, 2},
        {R"({"response":"ok","code":7,"rooms":[{}]})", false, -1, 0},
        {R"({"response":["OK"],"code":7})", false, -1, 0},
        {R"({"response":"BAD","code":7})", false, -1, 0},
        {R"(<html>502 Bad Gateway</html>)", false, -1, 0},
        {R"("OK")", false, -1, 0},
    };
    for (const Case& c : cases) {
        FakeLobby lobby({c.answer});
        EXPECT_EQ(Lobby::createRoom(4, "pw"), c.created) << c.answer;
        EXPECT_EQ(Lobby::fetchRooms().size(), c.listed) << c.answer;
        EXPECT_EQ(Lobby::joinRoom(3, "", Player::Config{}, -1), c.accepted) << c.answer;
        EXPECT_EQ(Lobby::leaveRoom(3), c.accepted) << c.answer;
        Lobby::Room room;
        room.code = 3;
        room.player_count = 1;
        EXPECT_EQ(Lobby::statusRoom(room), c.accepted) << c.answer;
        // A failed poll leaves the room alone; an accepted one without "code" leaves the room view.
        const int expected = !c.accepted ? 3 : c.created;
        // Worked through: with {"response":"OK","code":7.0} the poll is accepted and room.code
        // goes from 3 to -1, the same value createRoom reported; with "BAD" it stays 3.
        EXPECT_EQ(room.code, expected) << c.answer;
    }
    FakeLobby lobby({"not json"});
    // A body that is not JSON becomes {"response":"BAD"}, which callers then refuse like any other
    // non-OK answer; this differs from the null that runQuery gives when nothing answers at all.
    EXPECT_EQ(Lobby::runQuery(lobby.url(), json::object()), json::parse(R"({"response":"BAD"})"));
}

// The password goes out byte for byte, with no decoding of + or %20. create-room carries no
// remote, while join, leave and list each carry the caller's remote.
TEST(LobbyClient, RequestsCarryWhatTheServiceNeeds) {
    FakeLobby lobby({R"({"response":"OK","code":5})"});
    Player::Config config;
    config.moves[0] = "idle";
    Lobby::createRoom(4, "p+w%20");
    Lobby::joinRoom(5, "p+w%20", config, -1);
    Lobby::leaveRoom(5);
    Lobby::fetchRooms();
    const std::vector<std::string> bodies = lobby.received();
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0], R"({"password":"p+w%20","player_max":4,"reason":"create-room"})");
    // Built with the json library so the expected text gets the same sorted keys and the same
    // escaping of the config text as the client's request.
    EXPECT_EQ(bodies[1], json({{"code", 5},
                               {"config", config.saveToText()},
                               {"password", "p+w%20"},
                               {"reason", "join-room"},
                               {"remote", ownRemote()},
                               {"slot", -1}})
                             .dump());
    EXPECT_EQ(bodies[2], R"({"code":5,"reason":"leave-room","remote":")" + ownRemote() + "\"}");
    EXPECT_EQ(bodies[3], R"({"reason":"list-room","remote":")" + ownRemote() + "\"}");
}

// getRoomFromJSON takes each member only when it has the expected JSON kind: the unsigned 12 is
// read as the code, the string "2" leaves player_count at 0, and a password in the answer is never
// taken. In player_data, entries that are not objects are skipped, members of the wrong kind keep
// their defaults, and a negative ping stays -1.
TEST(LobbyClient, RoomObjectsAreReadMemberByMember) {
    Player::Config fighter;
    fighter.moves[3] = "jab";
    json slots = json::array();
    for (int i = 0; i < 6; i++)
        slots.push_back({{"remote", "10.0.0." + std::to_string(i) + ":1"}, {"config", fighter.saveToText()}});
    slots[1] = 5;                                                // not an object: skipped
    slots[2] = {{"remote", 7}, {"config", "{"}, {"ping", "12"}}; // wrong kinds: defaults stay
    slots[0]["ping"] = 37;
    slots[3]["ping"] = -20; // no such ping
    const Lobby::Room room = Lobby::getRoomFromJSON({{"code", 12u},
                                                     {"player_max", 4},
                                                     {"player_count", "2"},
                                                     {"password", "leak"},
                                                     {"player_data", slots}});
    EXPECT_EQ(room.code, 12);
    EXPECT_EQ(room.player_max, 4);
    // Zero players of four, which is why good() below is false.
    EXPECT_EQ(room.player_count, 0);
    EXPECT_EQ(room.password, "");
    EXPECT_EQ(room.player_data[0].remote, "10.0.0.0:1");
    EXPECT_EQ(room.player_data[0].config, fighter);
    EXPECT_EQ(room.player_data[1].remote, "");
    EXPECT_EQ(room.player_data[2].remote, "");
    EXPECT_EQ(room.player_data[2].config, Player::Config{});
    EXPECT_EQ(room.player_data[3].remote, "10.0.0.3:1");
    EXPECT_EQ(room.player_data[0].ping, 37);
    EXPECT_EQ(room.player_data[2].ping, -1);
    EXPECT_EQ(room.player_data[3].ping, -1);
    EXPECT_FALSE(room.good());
    // An answer that is not an object yields a room whose code is -1.
    EXPECT_EQ(Lobby::getRoomFromJSON(json::array()).code, -1);
    Lobby::Room full;
    full.player_count = 2;
    // A default Room with two players counts as ready; by the rule of the next test, that means
    // the default player_max is 2.
    EXPECT_TRUE(full.good());
}

// A match starts only with every seat taken: a half-full room of four is not ready, and neither
// is a room the service claims holds more players than it has seats.
TEST(LobbyClient, ARoomIsReadyExactlyWhenEverySeatIsTaken) {
    struct Case {
        int count;
        int max;
        bool ready;
    };
    for (const Case c : {Case{2, 4, false}, Case{3, 4, false}, Case{4, 4, true}, Case{2, 2, true},
                         Case{1, 2, false}, Case{0, 2, false}, Case{3, 2, false}}) {
        Lobby::Room room;
        room.player_count = c.count;
        room.player_max = c.max;
        EXPECT_EQ(room.good(), c.ready) << c.count << " of " << c.max;
    }
}

// For an empty list, an empty entry, a port with no listener, non-HTTP schemes and text that is no
// URL, every call must fail rather than throw or hang: fetchRooms empty, createRoom -1, the others
// false. All five calls together must finish within two seconds per case.
TEST(LobbyClient, UnreachableOrForbiddenServicesFailQuickly) {
    // Saved so the global server list can be put back after the loop.
    const auto previous = g::save.serverList;
    struct Case {
        std::vector<std::string> servers;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{{}, "empty list"},
                                           {{""}, "empty entry"},
                                           {{"http://127.0.0.1:1/"}, "closed port"},
                                           {{"file:///etc/passwd"}, "file URL"},
                                           {{"ftp://127.0.0.1:1/"}, "other scheme"},
                                           {{"not a url"}, "garbage"}}) {
        g::save.serverList = c.servers;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Lobby::fetchRooms().empty()) << c.name;
        EXPECT_EQ(Lobby::createRoom(2, ""), -1) << c.name;
        EXPECT_FALSE(Lobby::joinRoom(1, "", Player::Config{}, -1)) << c.name;
        EXPECT_FALSE(Lobby::leaveRoom(1)) << c.name;
        Lobby::Room room;
        EXPECT_FALSE(Lobby::statusRoom(room)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    }
    g::save.serverList = previous;
    // With a refused connection runQuery gives null, not the BAD object it gives for a body that
    // is not JSON.
    EXPECT_TRUE(Lobby::runQuery("http://127.0.0.1:1/", json::object()).is_null());
}

// A host that accepts the connection and never answers must not hold the game for long.
TEST(LobbyClient, SilentHostTimesOut) {
    // The handler sleeps up to 100 times 100 ms, about ten seconds, unless it is released first.
    httplib::Server silent;
    std::atomic<bool> release{false};
    silent.Post("/", [&](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 100 && !release; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        response.set_content("{}", "application/json");
    });
    // The library picks a free port and returns it; listening runs on its own thread so that
    // runQuery can block on this one.
    const int port = silent.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { silent.listen_after_bind(); });
    const auto start = std::chrono::steady_clock::now();
    const json answer = Lobby::runQuery("http://127.0.0.1:" + std::to_string(port) + "/", json::object());
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released before stop, so the handler, still sleeping, returns at once and join does not wait
    // out the rest of its ten seconds.
    release = true;
    silent.stop();
    serving.join();
    EXPECT_TRUE(answer.is_null());
    // The window of 4.9 to 7 seconds pins the client's timeout near five seconds, well before the
    // handler would answer.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(7000));
}

// The client against the real lobby, as two games on this machine would use it.
TEST(LobbyClient, TwoGamesMeetInARealLobby) {
    // One lobby serves both games; the test plays them in turn by switching g::save.port, and the
    // lobby reports each member by its address and port.
    LobbyProcess service;
    const auto previousServers = g::save.serverList;
    const auto previousAddress = g::save.networkAddress;
    const int previousPort = g::save.port;
    // The match ports online play would have drawn for the two games.
    const int firstPort = freePort(true);
    int secondPort = freePort(true);
    // Two calls can return the same port, and this fallback keeps the two games' remotes apart.
    if (secondPort == firstPort) secondPort = firstPort + 1;
    g::save.port = firstPort;
    g::save.serverList = {service.url()};
    g::save.networkAddress = "";
    Player::Config first;
    first.moves[0] = "first";
    Player::Config second;
    second.moves[0] = "second";

    const int code = Lobby::createRoom(2, "pw");
    ASSERT_GT(code, 0);
    // After the creator joins, the listing shows one room with one player.
    ASSERT_TRUE(Lobby::joinRoom(code, "pw", first, -1));
    const std::vector<Lobby::Listing> rooms = Lobby::fetchRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].code, code);
    EXPECT_EQ(rooms[0].player_count, 1);

    // The second game on another port.
    g::save.port = secondPort;
    // A wrong password is refused before the right one takes the second seat.
    EXPECT_FALSE(Lobby::joinRoom(code, "wrong", second, -1));
    ASSERT_TRUE(Lobby::joinRoom(code, "pw", second, -1));
    Lobby::Room room;
    room.code = code;
    room.password = "pw";
    ASSERT_TRUE(Lobby::statusRoom(room));
    EXPECT_TRUE(room.good());
    EXPECT_EQ(room.password, "");
    // Polled from the second game's port, each game sees itself as "localhost" and the other by
    // address and port, so seat 1 here is its own.
    EXPECT_EQ(room.player_data[0].remote, "127.0.0.1:" + std::to_string(firstPort));
    EXPECT_EQ(room.player_data[0].config, first);
    EXPECT_EQ(room.player_data[1].remote, "localhost");
    EXPECT_EQ(room.player_data[1].config, second);
    EXPECT_TRUE(Lobby::fetchRooms().empty()) << "a full room is not listed";

    EXPECT_TRUE(Lobby::leaveRoom(code));
    g::save.port = firstPort;
    ASSERT_TRUE(Lobby::statusRoom(room));
    EXPECT_EQ(room.player_count, 1);
    // After the second game leaves and the first polls from its own port, the remaining seat reads
    // "localhost".
    EXPECT_EQ(room.player_data[0].remote, "localhost");

    g::save.serverList = previousServers;
    g::save.networkAddress = previousAddress;
    g::save.port = previousPort;
}

// The addresses this game learned go out with its join, and a member's come back with the room:
// entries of the wrong shape are passed over one by one and no member brings more than four.
TEST(LobbyClient, CandidatesGoWithTheJoinAndComeBackPerMember) {
    // setOwnCandidates keeps state that joinRequest reads. It is cleared right after, and the next
    // request then leaves the key out entirely rather than sending an empty list.
    Lobby::setOwnCandidates({{"host", "192.0.2.2:5000"}, {"srflx", "198.51.100.2:41000"}});
    const json join = Lobby::joinRequest(5, "", Player::Config(), -1);
    Lobby::setOwnCandidates({});
    EXPECT_EQ(
        join["candidates"].dump(),
        R"([{"kind":"host","remote":"192.0.2.2:5000"},{"kind":"srflx","remote":"198.51.100.2:41000"}])");
    EXPECT_FALSE(Lobby::joinRequest(5, "", Player::Config(), -1).contains("candidates"));

    // Of a member's list, only objects with a string kind and a string remote count. The bare
    // string, the entry without remote and the one with a numeric kind are passed over, and of the
    // six valid entries only the first four are kept, ports 1 to 4.
    json many = json::array({"198.51.100.9:1", {{"kind", "srflx"}}, {{"kind", 3}, {"remote", "1.2.3.4:5"}}});
    for (int i = 0; i < 6; i++)
        many.push_back({{"kind", "srflx"}, {"remote", "198.51.100.9:" + std::to_string(i + 1)}});
    const Lobby::Room room = Lobby::getRoomFromJSON(
        {{"player_data", json::array({{{"remote", "198.51.100.9:5000"}, {"candidates", many}},
                                      {{"remote", "localhost"}, {"candidates", "198.51.100.9:1"}}})}});
    const std::vector<Lobby::Candidate> expected = {{"srflx", "198.51.100.9:1"},
                                                    {"srflx", "198.51.100.9:2"},
                                                    {"srflx", "198.51.100.9:3"},
                                                    {"srflx", "198.51.100.9:4"}};
    EXPECT_EQ(room.player_data[0].candidates, expected);
    EXPECT_TRUE(room.player_data[1].candidates.empty());
}

// The whole way to a relay: a lobby that shares its secret with a relay hands the two games of a
// full room credentials the relay takes.
TEST(LobbyClient, AFullRoomsGamesGetCredentialsTheRelayTakes) {
    TurnProcess relay;
    ASSERT_TRUE(relay.running()) << "is coturn installed? (tools/debian-packages.txt)";
    // mkstemp swaps XXXXXX for a unique name and creates the file; the descriptor is closed and
    // the secret is written through an ofstream instead.
    char secretFile[] = "/tmp/skirmora-relay-secret-XXXXXX";
    const int fd = mkstemp(secretFile);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(secretFile) << relay.secret() << "\n";
    LobbyProcess service(
        {"--turn-address", "127.0.0.1:" + std::to_string(relay.port()), "--turn-secret-file", secretFile});
    // The secret file is deleted as soon as the lobby process has been started with it.
    std::remove(secretFile);
    const auto previousServers = g::save.serverList;
    const auto previousPort = g::save.port;
    g::save.serverList = {service.url()};

    const int code = Lobby::createRoom(2, "");
    ASSERT_GT(code, 0);
    // Each game joins from its own port, so the lobby holds two members and the room of two is
    // full.
    const int ports[2] = {freePort(true), freePort(true)};
    Lobby::Room rooms[2];
    for (int i = 0; i < 2; i++) {
        g::save.port = ports[i];
        ASSERT_TRUE(Lobby::joinRoom(code, "", Player::Config(), -1)) << Lobby::lastProblem();
        rooms[i].code = code;
    }
    for (int i = 0; i < 2; i++) {
        g::save.port = ports[i];
        // Each game polls from its own port, and the full room's status must carry relay
        // credentials naming the relay's address.
        ASSERT_TRUE(Lobby::statusRoom(rooms[i])) << Lobby::lastProblem();
        ASSERT_TRUE(rooms[i].relay) << "player " << i;
        EXPECT_EQ(rooms[i].relay->server, relay.address());
    }
    // Usernames differ between the two members, so each game's credentials are its own.
    EXPECT_NE(rooms[0].relay->username, rooms[1].relay->username);
    g::save.serverList = previousServers;
    g::save.port = previousPort;

    // Each set of credentials must win an allocation on the relay. A loopback socket on a port the
    // system picks sends the client's datagrams to the relay, and the replies are fed back to the
    // client.
    for (const Lobby::Room& room : rooms) {
        udp::Socket socket;
        ASSERT_TRUE(socket.bind(udp::Address(0x7F000001, 0)));
        turn::Client client(*room.relay, [&](const uint8_t* d, size_t n) {
            // The send callback reports success only when the whole datagram went out.
            return socket.sendTo(d, n, udp::Address(room.relay->server.ip, room.relay->server.port)) ==
                   static_cast<int>(n);
        });
        client.allocate(turn::steadyNow());
        // At most 200 waits of 10 ms, about two seconds, while the client is still allocating; a
        // wait with nothing to read simply tries again.
        for (int step = 0; step < 200 && client.state() == turn::Client::State::Allocating; step++) {
            if (!socket.waitReadable(10)) continue;
            uint8_t buffer[1500];
            udp::Address from;
            const int length = socket.receiveFrom(buffer, sizeof buffer, &from);
            // Data deliveries are not expected during allocation and are dropped.
            std::optional<turn::Client::Delivery> ignored;
            if (length > 0)
                client.handle({from.host(), from.port()}, buffer, static_cast<size_t>(length),
                              turn::steadyNow(), &ignored);
        }
        // On failure, the client's error and the relay's log are printed together.
        EXPECT_EQ(client.state(), turn::Client::State::Ready) << client.error() << "\n" << relay.log();
        client.close();
    }
}
