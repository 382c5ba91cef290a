#include "net/lobby.h"

#include "app/globals.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {
// A fake lobby on a free loopback port: records every request body and answers with the next
// canned text (the last one repeats).
class FakeLobby {
public:
    explicit FakeLobby(std::vector<std::string> answers) : answers(std::move(answers)) {
        server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            bodies.push_back(request.body);
            contentTypes.push_back(request.get_header_value("Content-Type"));
            const size_t index = std::min(bodies.size() - 1, this->answers.size() - 1);
            response.set_content(this->answers[index], "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        previousServers = g::save.serverList;
        previousAddress = g::save.networkAddress;
        g::save.serverList = {url()};
        g::save.networkAddress = "203.0.113.7";
    }
    ~FakeLobby() {
        server.stop();
        thread.join();
        g::save.serverList = previousServers;
        g::save.networkAddress = previousAddress;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return bodies;
    }

    std::vector<std::string> contentTypes;

private:
    std::vector<std::string> answers;
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> bodies;
    int port = 0;
    std::vector<std::string> previousServers;
    std::string previousAddress;
};

std::string ownRemote() {
    return "203.0.113.7:" + std::to_string(g::save.getPort());
}
} // namespace

TEST(LobbyClient, StatusPollSendsCompactSortedFormBody) {
    FakeLobby lobby({R"({"response":"OK","code":12,"player_max":2,"player_count":1})"});
    Lobby::Room room;
    room.code = 12;
    room.password = "secret";
    ASSERT_TRUE(Lobby::statusRoom(room));
    ASSERT_EQ(lobby.received().size(), 1u);
    EXPECT_EQ(lobby.received()[0],
              R"(data={"code":12,"reason":"status-room","remote":")" + ownRemote() + "\"}");
    EXPECT_EQ(lobby.contentTypes[0], "application/x-www-form-urlencoded");
    // The service never carries the password back.
    EXPECT_EQ(room.password, "");
    EXPECT_EQ(room.code, 12);
    EXPECT_EQ(room.player_count, 1);
}
