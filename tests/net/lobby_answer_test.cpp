// A hostile lobby on loopback: answers nested hundreds of thousands of levels deep, lists of a
// hundred thousand rooms, answers far larger than any real one (announced or streamed), members of
// the wrong kinds and bad match keys. None may crash or stretch the game; each must fail with a
// reason the player can be shown.

#include "net/lobby.h"

#include "services/save.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using nlohmann::json;

namespace {
// Answers every request with `answer`, or when `stream` is set, with chunks of 16 KB written by it
// for as long as it says (a transfer without a length).
class HostileLobby {
public:
    explicit HostileLobby(std::string answer, std::function<bool(std::string&)> stream = nullptr)
        : answer(std::move(answer)), stream(std::move(stream)) {
        server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
            contentType = request.get_header_value("Content-Type");
            if (!this->stream) {
                response.set_content(this->answer, "application/json");
                return;
            }
            response.set_chunked_content_provider("application/json",
                                                  [this](size_t, httplib::DataSink& sink) {
                                                      std::string chunk;
                                                      const bool more = this->stream(chunk);
                                                      chunksServed++;
                                                      if (!sink.write(chunk.data(), chunk.size()))
                                                          return false;
                                                      if (!more) sink.done();
                                                      return true;
                                                  });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        previousServers = g::save.serverList;
        previousAddress = g::save.networkAddress;
        g::save.serverList = {"http://127.0.0.1:" + std::to_string(port) + "/"};
        g::save.networkAddress = "203.0.113.7";
    }
    ~HostileLobby() {
        server.stop();
        thread.join();
        g::save.serverList = previousServers;
        g::save.networkAddress = previousAddress;
    }

    std::atomic<int> chunksServed{0};
    std::string contentType;

private:
    std::string answer;
    std::function<bool(std::string&)> stream;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::vector<std::string> previousServers;
    std::string previousAddress;
};

std::string nested(const std::string& prefix, size_t levels, const std::string& suffix) {
    return prefix + std::string(levels, '[') + std::string(levels, ']') + suffix;
}

std::string roomsOf(size_t count, const std::string& room) {
    std::string list = R"({"response":"OK","rooms":[)";
    for (size_t i = 0; i < count; i++)
        list += (i ? "," : "") + room;
    return list + "]}";
}

std::string status(const std::string& members) {
    return R"({"response":"OK","code":5,"player_max":2,"player_count":2)" + members + "}";
}

TEST(LobbyAnswers, HostileAnswersFailWithAReasonAndNeverCrash) {
    struct Case {
        const char* name;
        std::string answer;
        std::string reason; // a part of Lobby::lastProblem()
    };
    const std::string room = R"({"code":1,"player_count":1,"player_max":2})";
    const Case cases[] = {
        {"300,000 levels (600 KB)", nested(R"({"response":"OK","rooms":)", 300000, "}"),
         "larger than 256 KB"},
        {"100,000 levels (200 KB)", nested(R"({"response":"OK","rooms":)", 100000, "}"),
         "nests deeper than 8"},
        {"100,000 rooms of zeros", roomsOf(100000, "0"), "listed 100000 rooms"},
        {"101 real rooms", roomsOf(101, room), "listed 101 rooms"},
        {"a megabyte", R"({"response":"OK","rooms":[],"pad":")" + std::string(1 << 20, 'x') + "\"}",
         "larger than 256 KB"},
        {"rooms of another kind", R"({"response":"OK","rooms":{"code":1}})", "room list is not a list"},
        {"a list of numbers", roomsOf(3, "7"), "not a room"},
        {"a response that is a list", R"({"response":["OK"],"rooms":[]})", "answer says nothing"},
        {"a refusal", R"({"response":"room limit reached\n\u0007"})",
         "the lobby refused: room limit reached??"},
        {"not JSON", "<html>502</html>", "not JSON"},
        {"not an object", "[1,2]", "not an object"},
    };
    for (const Case& c : cases) {
        HostileLobby lobby(c.answer);
        EXPECT_TRUE(Lobby::fetchRooms().empty()) << c.name;
        EXPECT_NE(Lobby::lastProblem().find(c.reason), std::string::npos)
            << c.name << ": " << Lobby::lastProblem();
    }

    // Status answers: a room no lobby makes, or a match key that is not one.
    const std::string slots =
        R"(,"player_data":[{"remote":"localhost","config":"{}"},{"remote":"10.0.0.7:50000","config":"{}"}])";
    const Case statuses[] = {
        {"nine of four", R"({"response":"OK","code":5,"player_max":4,"player_count":9})", "room of 9 of 4"},
        {"a room of three", R"({"response":"OK","code":5,"player_max":3,"player_count":3})",
         "room of 3 of 3"},
        {"a negative count", R"({"response":"OK","code":5,"player_max":2,"player_count":-1})",
         "room of -1 of 2"},
        {"a key that is a number", status(slots + R"(,"match_key":7)"), "match key is not 16 to 64 bytes"},
        {"a key too short", status(slots + R"(,"match_key":"00112233445566778899aabbccddee")"), "match key"},
        {"a key of odd length", status(slots + R"(,"match_key":")" + std::string(33, 'a') + "\""),
         "match key"},
        {"a key too long", status(slots + R"(,"match_key":")" + std::string(130, 'a') + "\""), "match key"},
        {"a key that is not hex", status(slots + R"(,"match_key":")" + std::string(64, 'g') + "\""),
         "match key"},
        {"a deep slot", status(nested(R"(,"player_data":)", 50, "")), "nests deeper than 8"},
    };
    for (const Case& c : statuses) {
        HostileLobby lobby(c.answer);
        Lobby::Room before;
        before.code = 5;
        before.player_count = 1;
        Lobby::Room room = before;
        EXPECT_FALSE(Lobby::statusRoom(room)) << c.name;
        EXPECT_EQ(room.player_count, 1) << c.name << ": a refused answer changes nothing";
        EXPECT_NE(Lobby::lastProblem().find(c.reason), std::string::npos)
            << c.name << ": " << Lobby::lastProblem();
    }
}

// An answer without a length is cut when it passes the cap, while it arrives: the lobby is asked
// for no more than that.
TEST(LobbyAnswers, AnAnswerIsCutWhileItArrives) {
    int sent = 0;
    HostileLobby lobby("", [&sent](std::string& chunk) {
        chunk = sent == 0 ? R"({"response":"OK","rooms":[)" : std::string(16 * 1024, ' ');
        return ++sent < 4096; // 64 MB in all
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Lobby::fetchRooms().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_NE(Lobby::lastProblem().find("larger than 256 KB"), std::string::npos) << Lobby::lastProblem();
    // Socket buffers on both sides hold some more chunks than the cap; nowhere near the 4096.
    EXPECT_LT(lobby.chunksServed.load(), 1024);
}

// What a real list and status give: only the list's fields, the match key's bytes, and a
// success that clears the last problem.
TEST(LobbyAnswers, GoodAnswersAreReadAndSentAsJson) {
    {
        HostileLobby lobby(
            roomsOf(Lobby::MaxListedRooms, R"({"code":1,"player_count":1,"player_max":4,"player_data":[]})"));
        const std::vector<Lobby::Listing> rooms = Lobby::fetchRooms();
        ASSERT_EQ(rooms.size(), Lobby::MaxListedRooms);
        EXPECT_EQ(rooms[0].code, 1);
        EXPECT_EQ(rooms[0].player_count, 1);
        EXPECT_EQ(rooms[0].player_max, 4);
        EXPECT_EQ(Lobby::lastProblem(), "");
        EXPECT_EQ(lobby.contentType, "application/json");
    }
    {
        std::string key;
        for (int i = 0; i < 32; i++)
            key += "0123456789abcdefABCDEF"[i % 22];
        HostileLobby lobby(
            status(R"(,"player_data":[{"remote":"localhost","config":"{}"}],"match_key":")" + key + "\""));
        Lobby::Room room;
        room.code = 5;
        ASSERT_TRUE(Lobby::statusRoom(room)) << Lobby::lastProblem();
        const std::vector<uint8_t> expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                               0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89};
        EXPECT_EQ(room.matchKey, expected);
    }
    {
        HostileLobby lobby(status(""));
        Lobby::Room room;
        room.code = 5;
        ASSERT_TRUE(Lobby::statusRoom(room));
        EXPECT_TRUE(room.matchKey.empty()) << "a lobby that gives no key: the match runs without one";
    }
}

// The relay a full room's status offers: read when it is whole and well formed; anything else
// leaves the room without one (the match then goes direct) and the status is still taken.
TEST(LobbyAnswers, RelayOffersAreReadOrLeftOut) {
    const std::string slots = R"(,"player_data":[{"remote":"localhost","config":"{}"}])";
    const std::string good =
        R"({"address":"192.0.2.7:3478","username":"1765800000:5-0","password":"cGFzcw=="})";
    auto with = [&](const std::string& relay) { return status(slots + R"(,"relay":)" + relay); };
    const struct {
        const char* what;
        std::string answer;
        bool offered;
    } cases[] = {
        {"a whole offer", with(good), true},
        {"no offer", status(slots), false},
        {"not an object", with(R"("192.0.2.7:3478")"), false},
        {"a name for an address", with(R"({"address":"relay.example:3478","username":"u","password":"p"})"),
         false},
        {"no port", with(R"({"address":"192.0.2.7","username":"u","password":"p"})"), false},
        {"port 0", with(R"({"address":"192.0.2.7:0","username":"u","password":"p"})"), false},
        {"no username", with(R"({"address":"192.0.2.7:3478","password":"p"})"), false},
        {"an empty password", with(R"({"address":"192.0.2.7:3478","username":"u","password":""})"), false},
        {"a number for a password", with(R"({"address":"192.0.2.7:3478","username":"u","password":7})"),
         false},
        {"a username too long",
         with(R"({"address":"192.0.2.7:3478","username":")" + std::string(257, 'u') + R"(","password":"p"})"),
         false},
    };
    for (const auto& c : cases) {
        HostileLobby lobby(c.answer);
        Lobby::Room room;
        room.code = 5;
        ASSERT_TRUE(Lobby::statusRoom(room)) << c.what << ": " << Lobby::lastProblem();
        EXPECT_EQ(room.player_count, 2) << c.what;
        EXPECT_EQ(room.relay.has_value(), c.offered) << c.what;
    }
    HostileLobby lobby(with(good));
    Lobby::Room room;
    room.code = 5;
    ASSERT_TRUE(Lobby::statusRoom(room));
    ASSERT_TRUE(room.relay);
    EXPECT_EQ(room.relay->server, (stun::Address{0xC0000207, 3478}));
    EXPECT_EQ(room.relay->username, "1765800000:5-0");
    EXPECT_EQ(room.relay->password, "cGFzcw==");
}
} // namespace
