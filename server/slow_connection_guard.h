#pragma once
// Closes connections that hold a server thread without finishing a request in time. The HTTP
// library gives each connection a thread and only times out single reads, so a client that
// trickles a byte every few seconds would keep its thread for ever; this guard looks at the
// process's own sockets on the listening port and shuts down those that have not completed a
// request within the deadline. Idle keep-alive connections are closed earlier by the library.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lobby {

class SlowConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;

    SlowConnectionGuard(int listeningPort, std::chrono::milliseconds deadline);

    // Called when a response has been written to the peer `address`:`port`.
    void completed(const std::string& address, int port, Clock::time_point now);
    // Shuts down overdue connections; returns the peers it cut off.
    std::vector<std::string> check(Clock::time_point now);

private:
    struct Connection {
        Clock::time_point active;
        bool closed = false;
    };

    int listeningPort;
    std::chrono::milliseconds deadline;
    std::mutex mutex;
    // By "address:port" of the peer: the last completed response.
    std::map<std::string, Clock::time_point> responses;
    // By socket and peer: when the connection was first seen or last completed a request.
    std::map<std::pair<int, std::string>, Connection> connections;
};

} // namespace lobby
