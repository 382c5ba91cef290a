/*
 * Puts the lobby on HTTP with cpp-httplib. Every POST, on any path, has its body handed to
 * LobbyService::handle along with the caller's IPv4 source, and the JSON Reply becomes the HTTP
 * answer. The library's own refusals and any thrown exception are turned into the same
 * {"response": text} shape through service.refuse, so they are logged like any other refusal.
 * bind() must come before run(): it fixes the port and creates the slow-connection guard that the
 * logger and the housekeeping use. run() starts a housekeeping thread that shares mutex, wake and
 * stopping with stop(), and joins it once listening ends.
 */
#include "server/lobby_server.h"

#include "server/request_checks.h"

using nlohmann::json;

namespace lobby {
namespace {
// Texts for the statuses the library sets on its own. For example, 413 comes from the payload
// limit set in the constructor, and any status not listed reads as a bad request.
std::string describe(int status) {
    switch (status) {
    case 404:
        return "not found: POST a lobby request";
    case 405:
        return "method not allowed: POST a lobby request";
    case 413:
        return "request too large";
    case 414:
        return "request line too long";
    default:
        return "bad request";
    }
}

// The last hop of an X-Forwarded-For list is the one the proxy itself added.
std::string lastForwarded(const std::string& header) {
    const size_t comma = header.rfind(',');
    std::string last = comma == std::string::npos ? header : header.substr(comma + 1);
    const size_t first = last.find_first_not_of(" \t");
    const size_t end = last.find_last_not_of(" \t");
    // A blank last hop, or an empty header, gives an empty string.
    return first == std::string::npos ? std::string() : last.substr(first, end - first + 1);
}
} // namespace

LobbyServer::LobbyServer(LobbyService& service, RoomStore& store, RateLimiter& rates, EventLog& log,
                         ServerSettings settings)
    : service(service), store(store), rates(rates), log(log), settings(std::move(settings)) {
    const int threads = this->settings.threads;
    // Requests are worked on by a pool of settings.threads workers, so at most that many are
    // handled at once.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Bodies beyond maxBodyBytes are refused by the library with 413 before any handler runs, and
    // the error handler below reshapes that refusal.
    http.set_payload_max_length(this->settings.maxBodyBytes);
    http.set_read_timeout(this->settings.readTimeout);
    http.set_write_timeout(this->settings.writeTimeout);
    // The library takes this timeout as a count of seconds, hence count().
    http.set_keep_alive_timeout(this->settings.keepAliveTimeout.count());
    http.set_keep_alive_max_count(this->settings.keepAliveMax);
    // Answers are small and single: never hold them back waiting for an acknowledgement.
    http.set_tcp_nodelay(true);
    route();
}

LobbyServer::~LobbyServer() {
    stop();
}

std::optional<std::string> LobbyServer::sourceAddress(const httplib::Request& request) const {
    // The forwarded address is believed only when the connection comes from exactly trustedProxy
    // and the header is present; otherwise the connection's own address is used. In both cases
    // peerIPv4 has the last word, and an empty result makes the POST handler refuse with 400.
    if (!settings.trustedProxy.empty() && request.remote_addr == settings.trustedProxy &&
        request.has_header("X-Forwarded-For"))
        return peerIPv4(lastForwarded(request.get_header_value("X-Forwarded-For")));
    return peerIPv4(request.remote_addr);
}

void LobbyServer::answer(const Reply& reply, httplib::Response& response) const {
    response.status = reply.status;
    // A Retry-After header is sent only for a positive wait, such as a rate-limit refusal.
    if (reply.retryAfter > 0) response.set_header("Retry-After", std::to_string(reply.retryAfter));
    // The JSON is compact and not ASCII-escaped, and invalid UTF-8 in any text is replaced rather
    // than making dump throw.
    response.set_content(reply.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void LobbyServer::route() {
    // For load balancers and service monitors: the instance is up and serving.
    http.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain");
    });
    http.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const std::optional<std::string> source = sourceAddress(request);
        if (!source) {
            answer(service.refuse(400, request.remote_addr, "", "this lobby speaks IPv4 only"), response);
            return;
        }
        answer(service.handle(request.body, *source, Clock::now()), response);
    });
    // Refusals of the library itself (too large, unknown path or method) get the same JSON shape.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response) {
            // A response that already has a body, such as a refusal written by the POST handler,
            // is left as it is. Only the library's bare error statuses are rewritten.
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const Reply reply =
                service.refuse(response.status, request.remote_addr, "", describe(response.status));
            answer(reply, response);
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            answer(service.refuse(500, request.remote_addr, "", "internal error"), response);
        });
    http.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        // Runs after each answered request and tells the guard that this client connection
        // completed one. Before bind() there is no guard, so nothing is recorded.
        if (guard) guard->completed(request.remote_addr, request.remote_port, Clock::now());
    });
}

bool LobbyServer::bind() {
    if (settings.port == 0)
        boundPort = http.bind_to_any_port(settings.host);
    else
        boundPort = http.bind_to_port(settings.host, settings.port) ? settings.port : -1;
    // bind_to_any_port reports failure as -1 and bind_to_port as false; both end here as boundPort
    // -1.
    if (boundPort <= 0) return false;
    guard = std::make_unique<SlowConnectionGuard>(boundPort, settings.requestDeadline);
    return true;
}

void LobbyServer::run() {
    // The housekeeper starts before listen_after_bind, which blocks until the server stops.
    // Setting stopping afterwards also ends the housekeeper when listening ended without stop().
    housekeeper = std::thread([this] { housekeep(); });
    http.listen_after_bind();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    housekeeper.join();
}

void LobbyServer::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    http.stop();
}

void LobbyServer::housekeep() {
    auto nextSummary = Clock::now() + settings.summaryEvery;
    std::unique_lock lock(mutex);
    // Wakes every settings.housekeeping, or as soon as stopping is set. The predicate also covers
    // a stop() that came before the first wait.
    while (!wake.wait_for(lock, settings.housekeeping, [this] { return stopping; })) {
        // The mutex is released during the work, so stop() is not held up behind a sweep.
        lock.unlock();
        const auto now = Clock::now();
        store.sweep(now);
        rates.forgetIdle(now);
        // check returns the peers of the connections it closed. It needs the guard, so run()
        // relies on a successful bind().
        for (const std::string& peer : guard->check(now))
            log.line("closed slow connection " + peer);
        // The summary is written at most once per summaryEvery, counted from the previous summary
        // rather than on a fixed clock.
        if (now >= nextSummary) {
            nextSummary = now + settings.summaryEvery;
            const StoreCounts counts = store.counts();
            log.line("summary rooms=" + std::to_string(counts.rooms) + " members=" +
                     std::to_string(counts.members) + " requests=" + std::to_string(log.requests.load()) +
                     " refused=" + std::to_string(log.refusals.load()));
        }
        lock.lock();
    }
}

} // namespace lobby
