#pragma once
// The lobby on HTTP: hands each POST body to the request handling, answers GET /health for load
// balancers, gives the front's own refusals (too large, too many connections) the same JSON shape,
// and runs the housekeeping (expiry, rate buckets, the refusal lines, the periodic summary) on a
// thread of its own.

#include "server/http_server.h"
#include "server/lobby_service.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lobby {

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8080;
    // The one proxy whose X-Forwarded-For is believed; empty for none.
    std::string trustedProxy;
    // A 16 KiB fighter inside a JSON request, every character of it escaped, fits.
    size_t maxBodyBytes = 40 * 1024;
    // Requests handled at once (password hashes and Redis round trips wait on these).
    int threads = 64;
    int ioThreads = 2;
    int backlog = 4096;
    // Lowered at start to what the process's descriptor limit allows.
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32;
    std::chrono::milliseconds writeTimeout{5000};
    // Idle connections (fresh or between keep-alive requests) close after this.
    std::chrono::seconds keepAliveTimeout{5};
    size_t keepAliveMax = 1000;
    // A connection must complete a request within this, however slowly it trickles bytes.
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds housekeeping{1000};
    std::chrono::seconds summaryEvery{60};
    // Refusals are written as one line per address this often.
    std::chrono::milliseconds refusalLogEvery{10000};
};

class LobbyServer {
public:
    LobbyServer(LobbyService& service, RoomStore& store, RateLimiter& rates, EventLog& log,
                ServerSettings settings);
    ~LobbyServer();

    // Binds the address; port 0 picks a free one. False when it cannot.
    bool bind();
    int port() const { return http->port(); }
    // Serves until stop().
    void run();
    void stop();

private:
    HttpAnswer handle(const HttpRequest& request);
    bool mayBlock(const HttpRequest& request) const;
    HttpAnswer refused(HttpRefusal why, int status, const std::string& peer);
    std::optional<std::string> sourceAddress(const HttpRequest& request) const;
    void housekeep();

    LobbyService& service;
    RoomStore& store;
    RateLimiter& rates;
    EventLog& log;
    ServerSettings settings;
    std::unique_ptr<HttpServer> http;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread housekeeper;
};

} // namespace lobby
