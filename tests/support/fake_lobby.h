#pragma once
// A fake lobby on a free loopback port, for the client and the browser: it records every request
// body and answers each with the text its answerer makes of the body. While it lives, the settings
// point the game at it; stop() makes the port refuse connections, as a lobby that went away.

#include "services/save.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeLobby {
public:
    using Answerer = std::function<std::string(const std::string& body)>;

    explicit FakeLobby(Answerer answerer) : answerer(std::move(answerer)) {
        server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
            std::string answer;
            {
                std::lock_guard lock(mutex);
                bodies.push_back(request.body);
                types.push_back(request.get_header_value("Content-Type"));
                answer = this->answerer(request.body);
            }
            response.set_content(answer, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        previousServers = g::save.serverList;
        previousAddress = g::save.networkAddress;
        g::save.serverList = {url()};
        g::save.networkAddress = "203.0.113.7";
    }
    // Canned answers, the next one per request; the last one repeats.
    explicit FakeLobby(std::vector<std::string> answers)
        : FakeLobby([answers = std::move(answers), next = size_t(0)](const std::string&) mutable {
              return answers[std::min(next++, answers.size() - 1)];
          }) {}
    ~FakeLobby() {
        stop();
        g::save.serverList = previousServers;
        g::save.networkAddress = previousAddress;
    }
    FakeLobby(const FakeLobby&) = delete;
    FakeLobby& operator=(const FakeLobby&) = delete;

    void stop() {
        if (!thread.joinable()) return;
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return bodies;
    }
    std::vector<std::string> contentTypes() {
        std::lock_guard lock(mutex);
        return types;
    }

private:
    Answerer answerer;
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<std::string> types;
    int port = 0;
    std::vector<std::string> previousServers;
    std::string previousAddress;
};
