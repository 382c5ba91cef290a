#pragma once
// The lobby on HTTP: binds the address, hands each POST body to the request handling, answers
// library-level refusals (too large, unknown path) with the same JSON shape, and runs the
// housekeeping (expiry, rate buckets, slow connections, the periodic summary) on a thread of
// its own.

#include "server/lobby_service.h"
#include "server/slow_connection_guard.h"

#include <httplib.h>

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
    size_t maxBodyBytes = 16 * 1024;
    int threads = 64;
    std::chrono::milliseconds readTimeout{5000};
    std::chrono::milliseconds writeTimeout{5000};
    std::chrono::seconds keepAliveTimeout{5};
    size_t keepAliveMax = 1000;
    // A connection must complete a request within this, however slowly it trickles bytes.
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds housekeeping{1000};
    std::chrono::seconds summaryEvery{60};
};

class LobbyServer {
public:
    LobbyServer(LobbyService& service, RoomStore& store, RateLimiter& rates, EventLog& log,
                ServerSettings settings);
    ~LobbyServer();

    // Binds the address; port 0 picks a free one. False when it cannot.
    bool bind();
    int port() const { return boundPort; }
    // Serves until stop().
    void run();
    void stop();

private:
    void route();
    void answer(const Reply& reply, httplib::Response& response) const;
    std::optional<std::string> sourceAddress(const httplib::Request& request) const;
    void housekeep();

    LobbyService& service;
    RoomStore& store;
    RateLimiter& rates;
    EventLog& log;
    ServerSettings settings;
    httplib::Server http;
    int boundPort = -1;
    std::unique_ptr<SlowConnectionGuard> guard;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread housekeeper;
};

} // namespace lobby
