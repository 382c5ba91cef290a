#pragma once
// A real skirmora-lobby started by a test on a free loopback port and stopped by its process id,
// with helpers to post raw request bodies to it.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class LobbyProcess {
public:
    explicit LobbyProcess(std::vector<std::string> flags = {});
    ~LobbyProcess();
    LobbyProcess(const LobbyProcess&) = delete;
    LobbyProcess& operator=(const LobbyProcess&) = delete;

    int port() const { return boundPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(boundPort) + "/"; }
    // Everything the server printed so far.
    std::string output() const;
    bool running();
    // Stops it with SIGTERM and waits; true when it exited normally with status 0.
    bool stop();

private:
    std::filesystem::path directory;
    pid_t pid = -1;
    int boundPort = -1;
};

struct Answer {
    int status = 0; // 0: no HTTP answer at all
    nlohmann::json body;
    std::string retryAfter;
};

// Posts `body` as it is (form content type, like the game); `forwardedFor` adds X-Forwarded-For.
Answer postRaw(int port, const std::string& body, const std::string& forwardedFor = "");
// Posts `body` as it is with the JSON content type, as the game sends requests now.
Answer postJson(int port, const std::string& body, const std::string& forwardedFor = "");
// Posts "data=" and the compact JSON of `request`, as older games do.
Answer post(int port, const nlohmann::json& request, const std::string& forwardedFor = "");

// Requests as the game sends them, `remote` being what the game claims as its address.
nlohmann::json createRequest(int playerMax, const std::string& password);
nlohmann::json joinRequest(int code, const std::string& password, const std::string& remote,
                           const std::string& config = "{}", int slot = -1);
nlohmann::json leaveRequest(int code, const std::string& remote);
nlohmann::json statusRequest(int code, const std::string& remote);
nlohmann::json listRequest();

// Creates a room and answers its code, failing the test when it cannot.
int createRoom(int port, int playerMax = 2, const std::string& password = "");
