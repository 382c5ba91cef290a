#include "server/lobby_server.h"

#include "server/request_checks.h"

#include <algorithm>
#include <cctype>

using nlohmann::json;

namespace lobby {
namespace {
// The last hop of an X-Forwarded-For list is the one the proxy itself added.
std::string lastForwarded(const std::string& header) {
    const size_t comma = header.rfind(',');
    std::string last = comma == std::string::npos ? header : header.substr(comma + 1);
    const size_t first = last.find_first_not_of(" \t");
    const size_t end = last.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : last.substr(first, end - first + 1);
}

HttpAnswer toHttp(const Reply& reply) {
    return {reply.status, reply.body.dump(-1, ' ', false, json::error_handler_t::replace), reply.retryAfter};
}

bool isJson(std::string contentType) {
    std::transform(contentType.begin(), contentType.end(), contentType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view type = std::string_view(contentType).substr(0, contentType.find(';'));
    return type.substr(0, type.find_last_not_of(" \t") + 1) == "application/json";
}
} // namespace

LobbyServer::LobbyServer(LobbyService& service, RoomStore& store, RateLimiter& rates, EventLog& log,
                         ServerSettings settings)
    : service(service), store(store), rates(rates), log(log), settings(std::move(settings)) {
    HttpSettings http;
    http.host = this->settings.host;
    http.port = this->settings.port;
    http.backlog = this->settings.backlog;
    http.maxBodyBytes = this->settings.maxBodyBytes;
    http.maxConnections = this->settings.maxConnections;
    http.maxConnectionsPerAddress = this->settings.maxConnectionsPerAddress;
    http.requestDeadline = this->settings.requestDeadline;
    http.idleTimeout = this->settings.keepAliveTimeout;
    http.writeTimeout = this->settings.writeTimeout;
    http.keepAliveMax = this->settings.keepAliveMax;
    http.ioThreads = this->settings.ioThreads;
    http.workers = this->settings.threads;
    this->http = std::make_unique<HttpServer>(
        http, [this](const HttpRequest& request) { return handle(request); },
        [this](HttpRefusal why, int status, const std::string& peer) { return refused(why, status, peer); },
        [this](const HttpRequest& request) { return mayBlock(request); });
}

LobbyServer::~LobbyServer() {
    stop();
}

std::optional<std::string> LobbyServer::sourceAddress(const HttpRequest& request) const {
    if (!settings.trustedProxy.empty() && request.peer == settings.trustedProxy &&
        !request.forwardedFor.empty())
        return peerIPv4(lastForwarded(request.forwardedFor));
    return peerIPv4(request.peer);
}

HttpAnswer LobbyServer::handle(const HttpRequest& request) {
    if (request.method == "GET" && request.target == "/health") return {200, R"({"response":"OK"})", 0};
    if (request.method != "POST")
        return toHttp(service.refuse(404, request.peer, "", "not found: POST a lobby request"));
    const std::optional<std::string> source = sourceAddress(request);
    if (!source) return toHttp(service.refuse(400, request.peer, "", "this lobby speaks IPv4 only"));
    const BodyFormat format = isJson(request.contentType) ? BodyFormat::Json : BodyFormat::Form;
    return toHttp(service.handle(request.body, *source, Clock::now(), format));
}

bool LobbyServer::mayBlock(const HttpRequest& request) const {
    if (store.remote()) return true;
    if (request.method != "POST") return false;
    // Polls, lists and leaves are small; anything larger may be a join, which may hash.
    constexpr size_t SmallRequest = 1024;
    if (request.body.size() > SmallRequest) return true;
    std::string_view body = request.body;
    if (!isJson(request.contentType) && body.substr(0, 5) == "data=") body.remove_prefix(5);
    if (jsonNesting(body) > 8) return false;
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) return false;
    const auto reason = parsed.find("reason");
    // Creates and joins are the requests that hash a password.
    return reason != parsed.end() && reason->is_string() &&
           (*reason == "create-room" || *reason == "join-room");
}

HttpAnswer LobbyServer::refused(HttpRefusal why, int status, const std::string& peer) {
    // Refused at accept, thousands a second in a flood: counted, with an answer made once.
    static const std::string tooMany = R"({"response":"too many connections, try again later"})";
    static const std::string tooManyFromAddress = R"({"response":"too many connections from this address"})";
    switch (why) {
    case HttpRefusal::TooManyConnections:
        log.refusal(peer, "", "too many connections, try again later");
        return {status, tooMany, 0};
    case HttpRefusal::TooManyConnectionsFromAddress:
        log.refusal(peer, "", "too many connections from this address");
        return {status, tooManyFromAddress, 0};
    case HttpRefusal::TooLarge:
        return toHttp(service.refuse(status, peer, "", "request too large"));
    case HttpRefusal::TimedOut:
        return toHttp(service.refuse(408, peer, "", "closed slow connection"));
    case HttpRefusal::Malformed:
        break;
    }
    return toHttp(service.refuse(status, peer, "", status >= 500 ? "internal error" : "bad request"));
}

bool LobbyServer::bind() {
    return http->bind();
}

void LobbyServer::run() {
    housekeeper = std::thread([this] { housekeep(); });
    http->run();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    housekeeper.join();
    log.flush();
}

void LobbyServer::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    http->stop();
}

void LobbyServer::housekeep() {
    auto nextSummary = Clock::now() + settings.summaryEvery;
    auto nextRefusals = Clock::now() + settings.refusalLogEvery;
    const auto tick = std::min(settings.housekeeping, settings.refusalLogEvery);
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, tick, [this] { return stopping; })) {
        lock.unlock();
        const auto now = Clock::now();
        store.sweep(now);
        rates.forgetIdle(now);
        if (now >= nextRefusals) {
            nextRefusals = now + settings.refusalLogEvery;
            log.flush();
        }
        if (now >= nextSummary) {
            nextSummary = now + settings.summaryEvery;
            const StoreCounts counts = store.counts();
            log.line("summary rooms=" + std::to_string(counts.rooms) + " members=" +
                     std::to_string(counts.members) + " connections=" + std::to_string(http->connections()) +
                     " requests=" + std::to_string(log.requests.load()) +
                     " refused=" + std::to_string(log.refusals.load()));
        }
        lock.lock();
    }
}

} // namespace lobby
