#pragma once
// Blocking connections to one Redis server, shared by the request threads. A connection that
// fails is dropped with every idle one (they most likely point at the same dead server); new
// ones are made on demand, at most one attempt per back-off period, so a request during an
// outage is refused at once instead of waiting on a connect.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace lobby {

// redis://[[user]:password@]host[:port][/db]
struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
    // Empty user with a password: the server's one password (AUTH password).
    std::string user;
    std::string password;
};

std::optional<RedisAddress> parseRedisUrl(const std::string& url);

struct ReplyDeleter {
    void operator()(redisReply* reply) const;
};
using RedisReply = std::unique_ptr<redisReply, ReplyDeleter>;

class RedisPool {
public:
    using Clock = std::chrono::steady_clock;

    // `scripts` are Lua texts run by index with `run`.
    RedisPool(RedisAddress address, size_t maxConnections, std::vector<std::string> scripts);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    // Runs script `script` with no keys and `arguments`; null when Redis cannot be reached or
    // answers with an error.
    RedisReply run(size_t script, const std::vector<std::string>& arguments);
    // One plain command; null on the same conditions.
    RedisReply command(const std::vector<std::string>& arguments);

private:
    struct Lease {
        redisContext* context = nullptr;
        uint64_t generation = 0;
    };

    std::optional<Lease> acquire();
    void release(Lease lease, bool broken);
    redisContext* connect() const;
    RedisReply send(redisContext* context, const std::vector<std::string>& arguments) const;
    // `script`: the text to send when the server does not know the digest in `arguments`.
    RedisReply perform(std::vector<std::string> arguments, const std::string* script);

    RedisAddress address;
    size_t maxConnections;
    std::vector<std::string> scripts;
    std::vector<std::string> digests;

    std::mutex mutex;
    std::condition_variable freed;
    std::vector<Lease> idle;
    size_t open = 0;
    // Bumped when a connection breaks: leases from before are closed when they come back.
    uint64_t generation = 0;
    Clock::time_point retryAt{};
    std::chrono::milliseconds backoff{100};
};

} // namespace lobby
