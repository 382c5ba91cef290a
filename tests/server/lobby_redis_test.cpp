// Two lobby instances sharing their rooms through one Redis: rooms cross instances, limits hold
// across them, racing joins never overfill a room, and either instance or Redis may stop.

#include "server/lobby_process.h"
#include "server/redis_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using nlohmann::json;

namespace {
std::string response(const Answer& answer) {
    return answer.body.is_object() ? answer.body.value("response", std::string("<none>")) : "<not json>";
}

// Checks every 100 ms until the condition holds or the time runs out, then checks once more so a
// condition that came true at the deadline still counts.
template <class Condition> bool eventually(Condition condition, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

bool listed(int port, int code) {
    // A refusal with no "rooms" field reads as an empty list, so an error shows up as "not
    // listed".
    for (const json& room : post(port, listRequest()).body.value("rooms", json::array()))
        if (room.value("code", -1) == code) return true;
    return false;
}

// Gives the remote of each player in slot order; a player without one gives "", which the race
// test counts as a gap.
std::vector<std::string> remotes(const json& status) {
    std::vector<std::string> found;
    for (const json& player : status.value("player_data", json::array()))
        found.push_back(player.value("remote", ""));
    return found;
}

// Puts --redis and the server's URL in front of the test's own flags.
std::vector<std::string> withRedis(const RedisProcess& redis, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), {"--redis", redis.url()});
    return flags;
}
} // namespace

// Both instances get the same limits. A room made through one is seen, joined and left through the
// other.
TEST(LobbyRedis, RoomsAndLimitsAreSharedByTwoInstances) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    const std::vector<std::string> limits = {"--max-rooms",   "3",        "--max-rooms-per-address", "2",
                                             "--trust-proxy", "127.0.0.1"};
    LobbyProcess first(withRedis(redis, limits));
    LobbyProcess second(withRedis(redis, limits));
    const int a = first.port();
    const int b = second.port();

    const int code = createRoom(a, 2, "pw");
    ASSERT_GT(code, 0);
    EXPECT_TRUE(listed(b, code));
    EXPECT_EQ(response(post(b, joinRequest(code, "wrong", ":50001"))), "wrong password");
    ASSERT_EQ(response(post(b, joinRequest(code, "pw", ":50001", R"({"moves":["b"]})"))), "OK");
    ASSERT_EQ(response(post(a, joinRequest(code, "pw", ":50002", R"({"moves":["a"]})"))), "OK");
    EXPECT_FALSE(listed(a, code)) << "a full room leaves the list of both";

    const json throughB = post(b, statusRequest(code, ":50001")).body;
    const json throughA = post(a, statusRequest(code, ":50002")).body;
    // Each instance shows the asking player as "localhost" and the other with the loopback address
    // and their claimed port. Slot 0 is port 50001 because it joined first, through the second
    // instance.
    EXPECT_EQ(remotes(throughB), (std::vector<std::string>{"localhost", "127.0.0.1:50002"}));
    EXPECT_EQ(remotes(throughA), (std::vector<std::string>{"127.0.0.1:50001", "localhost"}));
    EXPECT_EQ(throughA["player_data"][0]["config"], R"({"moves":["b"]})");
    EXPECT_EQ(throughA["player_count"], 2);
    // The match key is 64 characters long and identical through both instances.
    EXPECT_EQ(throughA.value("match_key", "").size(), 64u);
    EXPECT_EQ(throughA.value("match_key", "a"), throughB.value("match_key", "b")) << "one key for the match";

    // A leave through one instance is seen through the other, slots moved down.
    ASSERT_EQ(response(post(a, leaveRequest(code, ":50001"))), "OK");
    // Once 50001 leaves, 50002 moves down to slot 0, and the room is listed again because it is no
    // longer full.
    EXPECT_EQ(remotes(post(b, statusRequest(code, ":50002")).body), std::vector<std::string>{"localhost"});
    EXPECT_TRUE(listed(b, code));

    // Rooms per address and in total are counted across instances.
    ASSERT_GT(createRoom(b), 0);
    EXPECT_EQ(response(post(a, createRequest(2, ""))), "too many rooms from this address");
    EXPECT_EQ(post(b, createRequest(2, ""), "10.0.0.9").status, 200);
    const Answer full = post(a, createRequest(2, ""), "10.0.0.10");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(response(full), "too many rooms on this lobby, try again later");
}

TEST(LobbyRedis, RacingClientsNeverOverfillARoomNorShareACode) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    const std::vector<std::string> limits = {"--max-rooms-per-address", "1000", "--max-rooms", "1000"};
    LobbyProcess first(withRedis(redis, limits));
    LobbyProcess second(withRedis(redis, limits));
    const int ports[] = {first.port(), second.port()};
    // Twelve threads, more than the four players of the largest room, so every room fills.
    constexpr int Threads = 12;

    // Creates through both at once: every code is handed out once.
    std::mutex mutex;
    std::vector<std::pair<int, int>> rooms; // code, player max
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; t++)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 10; i++) {
                // Odd i makes a four-player room and even i a two-player room, alternating
                // instances; 12 × 10 = 120 creates.
                const int max = i % 2 ? 4 : 2;
                const Answer answer = post(ports[(t + i) % 2], createRequest(max, ""));
                std::lock_guard lock(mutex);
                rooms.emplace_back(answer.body.value("code", -1), max);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
    std::set<int> codes;
    for (const auto& room : rooms)
        codes.insert(room.first);
    // -1 would mean a create that came back without a code.
    EXPECT_EQ(codes.count(-1), 0u);
    // A set the same size as the vector means no code was handed out twice.
    EXPECT_EQ(codes.size(), rooms.size());
    // Only the first 16 rooms are raced for, so 12 threads make 192 joins.
    rooms.resize(16);

    // Every thread tries every room through alternating instances: only player_max joins win.
    auto remote = [](int t) { return ":" + std::to_string(20000 + t); };
    std::map<int, std::set<int>> winners;
    std::atomic<int> unexpected{0};
    for (int t = 0; t < Threads; t++)
        workers.emplace_back([&, t] {
            std::vector<std::pair<int, int>> order = rooms;
            // Seeding by the thread index gives every thread a different but repeatable order.
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            for (size_t i = 0; i < order.size(); i++) {
                const int code = order[i].first;
                const std::string answer =
                    response(post(ports[(t + i) % 2], joinRequest(code, "", remote(t))));
                std::lock_guard lock(mutex);
                // A join may only win or find the room full; any other answer is counted as
                // unexpected.
                if (answer == "OK")
                    winners[code].insert(t);
                else if (answer != "room full")
                    unexpected++;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
    EXPECT_EQ(unexpected.load(), 0);
    // Since all twelve threads try every room, each room must end with exactly player_max winners:
    // 2 or 4.
    for (const auto& [code, max] : rooms)
        EXPECT_EQ(winners[code].size(), static_cast<size_t>(max)) << "room " << code;

    // Then everybody but one member of each room leaves and joins again, racing for the freed
    // slots through both instances.
    for (int t = 0; t < Threads; t++)
        workers.emplace_back([&, t] {
            // For three rounds, every member except the lowest-numbered winner of each room leaves
            // through one instance and joins again through the other. Threads that never won a
            // room also do this, so each join races for the freed slots.
            for (int round = 0; round < 3; round++)
                for (const auto& [code, max] : rooms) {
                    if (*winners[code].begin() == t) continue;
                    post(ports[round % 2], leaveRequest(code, remote(t)));
                    post(ports[(round + 1) % 2], joinRequest(code, "", remote(t)));
                }
        });
    for (std::thread& worker : workers)
        worker.join();

    for (const auto& [code, max] : rooms) {
        // The room as its staying member sees it: no gap, no one twice, never over its size.
        const json status = post(ports[code % 2], statusRequest(code, remote(*winners[code].begin()))).body;
        ASSERT_EQ(status.value("response", ""), "OK") << status;
        std::vector<std::string> seen = remotes(status);
        EXPECT_EQ(status["player_count"], static_cast<int>(seen.size())) << status;
        EXPECT_LE(seen.size(), static_cast<size_t>(max)) << status;
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size()) << status;
        // Exactly one "localhost", the asking member itself; an empty remote would mean a gap in
        // the slots.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "localhost"), 1) << status;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), ""), 0) << status;
    }
}

TEST(LobbyRedis, RoomsOutliveTheInstanceThatMadeThem) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    LobbyProcess first(withRedis(redis));
    LobbyProcess second(withRedis(redis));
    const int code = createRoom(first.port(), 2);
    ASSERT_EQ(response(post(first.port(), joinRequest(code, "", ":50001"))), "OK");
    // SIGTERM must end the first instance with status 0. The room and its member must then still
    // be reachable through the second instance.
    EXPECT_TRUE(first.stop()) << "stops cleanly";

    const int b = second.port();
    EXPECT_TRUE(listed(b, code));
    ASSERT_EQ(response(post(b, joinRequest(code, "", ":50002"))), "OK");
    EXPECT_EQ(remotes(post(b, statusRequest(code, ":50001")).body),
              (std::vector<std::string>{"localhost", "127.0.0.1:50002"}));
}

TEST(LobbyRedis, RefusesWhileRedisIsDownAndRecoversByItself) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    LobbyProcess lobby(withRedis(redis));
    const int port = lobby.port();
    ASSERT_GT(createRoom(port), 0);

    redis.stop();
    // Each of the five reasons must get 503 with the same text, even for code 1, which need not
    // exist.
    for (const json& request : {listRequest(), createRequest(2, ""), joinRequest(1, "", ":50001"),
                                statusRequest(1, ":50001"), leaveRequest(1, ":50001")}) {
        const Answer answer = post(port, request);
        EXPECT_EQ(answer.status, 503) << request;
        EXPECT_EQ(response(answer), "lobby store unavailable, try again") << request;
    }
    EXPECT_TRUE(lobby.running());

    ASSERT_TRUE(redis.start());
    // The lobby is not restarted: it must reconnect within the 15 s that eventually allows.
    EXPECT_TRUE(eventually([&] { return post(port, listRequest()).status == 200; }));
    const int code = createRoom(port);
    ASSERT_GT(code, 0);
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":50001"))), "OK");
    EXPECT_TRUE(lobby.running());
    ASSERT_TRUE(lobby.stop());
    // The log must name the failed list-room and its reason.
    EXPECT_NE(lobby.output().find("list-room: lobby store unavailable, try again ("), std::string::npos)
        << lobby.output();
}
