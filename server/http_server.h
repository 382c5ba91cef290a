#pragma once
// The lobby's HTTP/1.1 front: Boost.Beast on Asio, a few threads waiting on epoll for every
// connection and a pool of workers for the requests themselves (a password hash or a Redis round
// trip never holds up another connection's bytes). Everything a connection may cost is bounded
// before it is spent: connections in total and per source address are counted at accept, a
// connection must send a whole request within a deadline however it trickles it, an idle one is
// closed, a body is refused past its limit whatever its transfer encoding, and the read buffer has
// a fixed ceiling. Running out of descriptors pauses accepting (the kernel's backlog holds the
// callers) instead of needing a spare descriptor to shed them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lobby {

struct HttpSettings {
    std::string host = "127.0.0.1";
    int port = 8080;
    int backlog = 4096;
    size_t maxBodyBytes = 40 * 1024;
    size_t maxHeaderBytes = 8 * 1024;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32;
    // A request must arrive whole within this of its connection becoming readable.
    std::chrono::milliseconds requestDeadline{10000};
    // A connection that sends nothing (a fresh one or between keep-alive requests) closes within
    // this (after half of it at the soonest, at random).
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds writeTimeout{5000};
    size_t keepAliveMax = 1000;
    // Threads that move bytes; requests are handled on `workers` other threads.
    int ioThreads = 2;
    int workers = 64;
};

struct HttpRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    // The socket's peer address, and the X-Forwarded-For header (empty when absent).
    std::string peer;
    std::string forwardedFor;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    // Seconds for a Retry-After header; 0 for none.
    int retryAfter = 0;
};

// Why the front itself turned a connection or request away, for the log.
enum class HttpRefusal {
    TooManyConnections,
    TooManyConnectionsFromAddress,
    TooLarge,
    Malformed,
    TimedOut,
};

class HttpServer {
public:
    // Answers a whole request.
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;
    // True when answering the request may block (a password hash, a store round trip): it is
    // then answered on a worker; otherwise at once on the connection's thread, which saves two
    // thread switches. Without a router every request goes to a worker.
    using Router = std::function<bool(const HttpRequest&)>;
    // The answer to a refusal of the front (its status and the peer), as the handler would say it.
    using RefusalAnswer = std::function<HttpAnswer(HttpRefusal, int status, const std::string& peer)>;

    HttpServer(HttpSettings settings, Handler handler, RefusalAnswer refusal, Router router = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 picks a free one. False when it cannot.
    bool bind();
    int port() const;
    // Serves until stop(); returns when every thread has finished.
    void run();
    // May be called from any thread, also before run().
    void stop();
    // Connections open now.
    int connections() const;

    // Everything a connection refers to; opaque outside the implementation.
    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace lobby
