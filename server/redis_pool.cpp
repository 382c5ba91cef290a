#include "server/redis_pool.h"

#include <hiredis.h>
#include <openssl/evp.h>

#include <charconv>

namespace lobby {
namespace {
constexpr timeval ConnectTimeout{1, 0};
constexpr timeval CommandTimeout{2, 0};
constexpr std::chrono::milliseconds LongestBackoff{2000};
// How long a request waits for a connection another request is using.
constexpr std::chrono::milliseconds LeaseWait{2000};

// Accepts the text only when from_chars consumes all of it and the number lies in [lowest,
// highest]; "6379x" or "70000" for a port fails and leaves `value` untouched.
bool parseNumber(std::string_view text, int& value, int lowest, int highest) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < lowest || parsed > highest)
        return false;
    value = parsed;
    return true;
}

// Lowercase hex of the SHA-1, the name EVALSHA uses for a script; each byte gives two characters,
// high nibble first, so the 20 digest bytes give 40 characters.
std::string sha1Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; i++) {
        hex += Hex[digest[i] >> 4];
        hex += Hex[digest[i] & 15];
    }
    return hex;
}

bool isError(const redisReply* reply) {
    return reply && reply->type == REDIS_REPLY_ERROR;
}
} // namespace

void ReplyDeleter::operator()(redisReply* reply) const {
    freeReplyObject(reply);
}

std::optional<RedisAddress> parseRedisUrl(const std::string& url) {
    constexpr std::string_view scheme = "redis://";
    std::string_view rest = url;
    if (rest.substr(0, scheme.size()) != scheme) return std::nullopt;
    rest.remove_prefix(scheme.size());
    RedisAddress address;
    // The last '@' ends the credentials, so a password may contain '@'; only the first ':' splits
    // user from password, so the password may contain ':' too.
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        const size_t colon = credentials.find(':');
        if (colon == std::string_view::npos) {
            address.password = std::string(credentials);
        } else {
            address.user = std::string(credentials.substr(0, colon));
            address.password = std::string(credentials.substr(colon + 1));
        }
        rest.remove_prefix(at + 1);
    }
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        const std::string_view db = rest.substr(slash + 1);
        // An empty database after the slash keeps 0; anything else must be a number from 0 to
        // 1<<20.
        if (!db.empty() && !parseNumber(db, address.db, 0, 1 << 20)) return std::nullopt;
        rest = rest.substr(0, slash);
    }
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        if (!parseNumber(rest.substr(colon + 1), address.port, 1, 65535)) return std::nullopt;
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) return std::nullopt;
    address.host = std::string(rest);
    return address;
}

// At least one connection is allowed, otherwise acquire's wait could never be satisfied;
// digests[i] is the digest of scripts[i].
RedisPool::RedisPool(RedisAddress address, size_t maxConnections, std::vector<std::string> scripts)
    : address(std::move(address)), maxConnections(std::max<size_t>(1, maxConnections)),
      scripts(std::move(scripts)) {
    // `this->scripts`, because the parameter of the same name has already been moved from.
    for (const std::string& script : this->scripts)
        digests.push_back(sha1Hex(script));
}

RedisPool::~RedisPool() {
    for (const Lease& lease : idle)
        redisFree(lease.context);
}

// Answers null on any failure and frees the half-made context. The command timeout is set before
// AUTH and SELECT, so those setup commands are bounded by CommandTimeout as well.
redisContext* RedisPool::connect() const {
    redisContext* context = redisConnectWithTimeout(address.host.c_str(), address.port, ConnectTimeout);
    if (!context) return nullptr;
    if (context->err || redisSetTimeout(context, CommandTimeout) != REDIS_OK) {
        redisFree(context);
        return nullptr;
    }
    std::vector<std::vector<std::string>> setup;
    if (!address.password.empty()) {
        if (address.user.empty())
            setup.push_back({"AUTH", address.password});
        else
            setup.push_back({"AUTH", address.user, address.password});
    }
    if (address.db != 0) setup.push_back({"SELECT", std::to_string(address.db)});
    for (const auto& arguments : setup) {
        const RedisReply reply = send(context, arguments);
        if (!reply || isError(reply.get())) {
            redisFree(context);
            return nullptr;
        }
    }
    return context;
}

std::optional<RedisPool::Lease> RedisPool::acquire() {
    std::unique_lock lock(mutex);
    // The predicate is checked again after each wake-up. If neither an idle connection nor a free
    // place appears within LeaseWait, the request is refused.
    const bool available =
        freed.wait_for(lock, LeaseWait, [this] { return !idle.empty() || open < maxConnections; });
    if (!available) return std::nullopt;
    if (!idle.empty()) {
        Lease lease = idle.back();
        idle.pop_back();
        return lease;
    }
    // During an outage requests are refused at once rather than each waiting on a connect.
    if (Clock::now() < retryAt) return std::nullopt;
    // The place is counted before the lock is dropped, so acquires that run during the connect
    // cannot go beyond maxConnections.
    open++;
    // Generation is read before the connect. If a broken connection is released meanwhile, this
    // lease is stale and is closed when it comes back.
    const uint64_t current = generation;
    lock.unlock();
    redisContext* context = connect();
    lock.lock();
    if (context) {
        backoff = std::chrono::milliseconds(100);
        return Lease{context, current};
    }
    open--;
    // Each failed connect doubles the wait before the next attempt: 100, 200, 400, 800, 1600, then
    // 2000 ms from then on.
    retryAt = Clock::now() + backoff;
    backoff = std::min(backoff * 2, LongestBackoff);
    // The place given back can be taken by one waiter.
    freed.notify_one();
    return std::nullopt;
}

void RedisPool::release(Lease lease, bool broken) {
    std::vector<Lease> closing;
    {
        std::lock_guard lock(mutex);
        // A broken connection closes every idle one as well, and `open` drops by their count. The
        // bumped generation makes leases already out stale.
        if (broken) {
            generation++;
            closing.swap(idle);
            open -= closing.size();
        }
        if (broken || lease.generation != generation) {
            closing.push_back(lease);
            open--;
        } else {
            idle.push_back(lease);
        }
    }
    // One waiter can take the lease or the free place; waking them all only makes them queue.
    if (closing.size() > 1)
        freed.notify_all();
    else
        freed.notify_one();
    // Connections are freed after the mutex is released, so threads waiting on it do not wait for
    // the sockets to close.
    for (const Lease& old : closing)
        redisFree(old.context);
}

// Passing sizes with the pointers lets arguments hold any bytes, NUL included; the pointers refer
// into `arguments`, which must live until the call returns.
RedisReply RedisPool::send(redisContext* context, const std::vector<std::string>& arguments) const {
    std::vector<const char*> values;
    std::vector<size_t> sizes;
    for (const std::string& argument : arguments) {
        values.push_back(argument.data());
        sizes.push_back(argument.size());
    }
    return RedisReply(static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(values.size()), values.data(), sizes.data())));
}

// `arguments` is taken by value because a NOSCRIPT retry rewrites its first two entries from
// EVALSHA and digest to EVAL and the script text.
RedisReply RedisPool::perform(std::vector<std::string> arguments, const std::string* script) {
    std::optional<Lease> lease = acquire();
    if (!lease) return nullptr;
    RedisReply reply = send(lease->context, arguments);
    // A server that lost its script cache (restarted, flushed) is sent the whole script once.
    if (script && isError(reply.get()) &&
        std::string_view(reply->str, reply->len).substr(0, 8) == "NOSCRIPT") {
        arguments[0] = "EVAL";
        arguments[1] = *script;
        reply = send(lease->context, arguments);
    }
    // A null reply or an error on the context marks the connection broken. An error reply from
    // Redis does not, so the connection goes back to the pool even though the caller gets null.
    const bool broken = !reply || lease->context->err != 0;
    release(*lease, broken);
    if (broken || isError(reply.get())) return nullptr;
    return reply;
}

RedisReply RedisPool::command(const std::vector<std::string>& arguments) {
    return perform(arguments, nullptr);
}

RedisReply RedisPool::run(size_t script, const std::vector<std::string>& arguments) {
    // Zero keys, so every argument reaches the script as ARGV; at() throws std::out_of_range for
    // an unknown script index.
    std::vector<std::string> bySha = {"EVALSHA", digests.at(script), "0"};
    bySha.insert(bySha.end(), arguments.begin(), arguments.end());
    return perform(std::move(bySha), &scripts.at(script));
}

} // namespace lobby
