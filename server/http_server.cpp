#include "server/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lobby {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

// After refusing a request whose body is still coming, the connection is read and dropped for a
// moment before it closes, so that the answer is not lost to a reset; never longer nor more.
constexpr std::chrono::milliseconds LingerTime{500};
constexpr size_t LingerBytes = 256 * 1024;
// Room for a whole header; the body is moved out of it as it is parsed.
constexpr size_t ReadBufferSlack = 4096;
// Accepting resumes this long after the process ran out of descriptors.
constexpr std::chrono::milliseconds AcceptPause{100};
// Connections taken from the backlog before other work gets its turn.
constexpr int AcceptBatch = 64;

// Idle connections close between half and all of the idle time: a crowd of connections opened
// together does not close, and come back, all in the same instant.
std::chrono::milliseconds jittered(std::chrono::milliseconds idle) {
    thread_local std::minstd_rand random(std::random_device{}());
    const auto half = idle.count() / 2;
    return std::chrono::milliseconds(half +
                                     static_cast<long long>(random() % static_cast<unsigned>(half + 1)));
}

bool outOfResources(const error_code& error) {
    return error == net::error::no_descriptors || error == net::error::no_buffer_space ||
           error == net::error::no_memory || error.value() == ENFILE;
}
} // namespace

struct HttpServer::State {
    State(HttpSettings settings, Handler handler, RefusalAnswer refusal, Router router)
        : settings(std::move(settings)), handler(std::move(handler)), refusal(std::move(refusal)),
          router(std::move(router)), workers(static_cast<size_t>(std::max(1, this->settings.workers))) {}

    HttpSettings settings;
    Handler handler;
    RefusalAnswer refusal;
    Router router;

    std::mutex mutex;
    std::unordered_map<std::string, int> perAddress;
    std::atomic<int> open{0};
    std::atomic<bool> stopped{false};
    int boundPort = -1;

    // Declared in this order so that the workers are joined while the sockets their tasks hold
    // still have their io_context, and the counters outlive the sessions the io_context frees.
    net::io_context io;
    net::thread_pool workers;
    tcp::acceptor acceptor{net::make_strand(io)};
    net::steady_timer pause{acceptor.get_executor()};

    void accept();
    void accepted(tcp::socket socket);
    void release(const std::string& address) {
        std::lock_guard lock(mutex);
        auto found = perAddress.find(address);
        if (found != perAddress.end() && --found->second <= 0) perAddress.erase(found);
        open--;
    }
};

namespace {
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::State& state, tcp::socket socket, std::string address)
        : state(state), stream(std::move(socket)), address(std::move(address)),
          buffer(state.settings.maxHeaderBytes + ReadBufferSlack) {}
    ~Session() { state.release(address); }

    void start() { waitForRequest(); }

private:
    const HttpSettings& settings() const { return state.settings; }

    // The idle time runs until the first byte of a request; the request deadline from then on.
    void waitForRequest() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(settings().maxHeaderBytes));
        parser->body_limit(settings().maxBodyBytes);
        if (buffer.size() > 0) return readHeader();
        stream.expires_after(jittered(settings().idleTimeout));
        const size_t room = std::min<size_t>(ReadBufferSlack, buffer.max_size() - buffer.size());
        stream.async_read_some(buffer.prepare(room),
                               [self = shared_from_this()](const error_code& error, size_t got) {
                                   if (error) return; // closed, idle too long or stopping
                                   self->buffer.commit(got);
                                   self->readHeader();
                               });
    }

    void readHeader() {
        stream.expires_after(settings().requestDeadline);
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](const error_code& error, size_t) {
                                    if (error) return self->failed(error);
                                    self->readBody();
                                });
    }

    void readBody() {
        const auto& header = parser->get();
        auto expect = header.find(http::field::expect);
        if (expect != header.end() && beast::iequals(expect->value(), "100-continue") && !parser->is_done()) {
            static const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream, net::buffer(proceed),
                             [self = shared_from_this()](const error_code& error, size_t) {
                                 if (error) return;
                                 http::async_read(self->stream, self->buffer, *self->parser,
                                                  [self](const error_code& error, size_t) {
                                                      if (error) return self->failed(error);
                                                      self->handle();
                                                  });
                             });
            return;
        }
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](const error_code& error, size_t) {
                             if (error) return self->failed(error);
                             self->handle();
                         });
    }

    void failed(const error_code& error) {
        if (error == beast::error::timeout) {
            state.refusal(HttpRefusal::TimedOut, 0, address);
            return;
        }
        if (error == http::error::end_of_stream || error == net::error::eof ||
            error == net::error::operation_aborted || error == net::error::connection_reset)
            return;
        if (error == http::error::body_limit || error == http::error::header_limit ||
            error == http::error::buffer_overflow)
            return refuse(HttpRefusal::TooLarge, 413);
        if (error.category() == http::make_error_code(http::error::bad_method).category())
            return refuse(HttpRefusal::Malformed, 400);
        // Any other socket error: the peer is gone.
    }

    void refuse(HttpRefusal why, int status) {
        const HttpAnswer answer = state.refusal(why, status, address);
        write(answer, false);
    }

    void handle() {
        stream.expires_never();
        auto message = parser->release();
        auto request = std::make_shared<HttpRequest>();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        request->contentType = std::string(message[http::field::content_type]);
        request->forwardedFor = std::string(message["X-Forwarded-For"]);
        request->body = std::move(message.body());
        request->peer = address;
        const bool keepAlive = message.keep_alive() && ++served < settings().keepAliveMax;
        if (state.router && !state.router(*request)) return write(answer(*request), keepAlive);
        net::post(state.workers, [self = shared_from_this(), request, keepAlive] {
            HttpAnswer answer = self->answer(*request);
            net::post(self->stream.get_executor(),
                      [self, answer = std::move(answer), keepAlive] { self->write(answer, keepAlive); });
        });
    }

    HttpAnswer answer(const HttpRequest& request) {
        try {
            return state.handler(request);
        } catch (const std::exception&) {
            return state.refusal(HttpRefusal::Malformed, 500, address);
        }
    }

    void write(const HttpAnswer& answer, bool keepAlive) {
        response.emplace(static_cast<http::status>(answer.status), 11);
        response->set(http::field::content_type, "application/json");
        if (answer.retryAfter > 0) response->set(http::field::retry_after, std::to_string(answer.retryAfter));
        response->body() = answer.body;
        response->keep_alive(keepAlive);
        response->prepare_payload();
        stream.expires_after(settings().writeTimeout);
        http::async_write(stream, *response,
                          [self = shared_from_this(), keepAlive](const error_code& error, size_t) {
                              self->response.reset();
                              if (error) return;
                              if (keepAlive) return self->waitForRequest();
                              self->linger();
                          });
    }

    // Sends our end's close and reads what the peer still sends, for a moment, then closes.
    void linger() {
        error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(LingerTime);
        drain();
    }

    void drain() {
        buffer.clear();
        stream.async_read_some(buffer.prepare(ReadBufferSlack),
                               [self = shared_from_this()](const error_code& error, size_t got) {
                                   self->drained += got;
                                   if (!error && self->drained < LingerBytes) self->drain();
                               });
    }

    HttpServer::State& state;
    beast::tcp_stream stream;
    std::string address;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::optional<http::response<http::string_body>> response;
    size_t served = 0;
    size_t drained = 0;
};
} // namespace

void HttpServer::State::accept() {
    // Waits until callers are queued, then takes them in a batch: a flood of connections costs an
    // accept call each and no asynchronous operation.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](const error_code& error) {
        if (stopped || error == net::error::operation_aborted) return;
        for (int taken = 0; taken < AcceptBatch; taken++) {
            error_code failed;
            tcp::socket socket(net::make_strand(io));
            acceptor.accept(socket, failed);
            if (failed == net::error::would_block || failed == net::error::try_again) break;
            if (outOfResources(failed)) {
                // The callers wait in the backlog until a connection closes and frees a descriptor.
                pause.expires_after(AcceptPause);
                pause.async_wait([this](const error_code& error) {
                    if (!error) accept();
                });
                return;
            }
            if (!failed) accepted(std::move(socket));
        }
        accept();
    });
}

void HttpServer::State::accepted(tcp::socket socket) {
    error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return;
    std::string address = peer.address().to_string();
    std::optional<HttpRefusal> refused;
    {
        std::lock_guard lock(mutex);
        if (open >= settings.maxConnections)
            refused = HttpRefusal::TooManyConnections;
        else if (int& count = perAddress[address]; count >= settings.maxConnectionsPerAddress)
            refused = HttpRefusal::TooManyConnectionsFromAddress;
        else {
            count++;
            open++;
        }
        if (refused && perAddress[address] == 0) perAddress.erase(address);
    }
    if (refused) {
        // One attempt to say why, without waiting for the peer, then the descriptor is freed.
        const HttpAnswer answer = refusal(*refused, 503, address);
        const std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                 "Connection: close\r\nContent-Length: " +
                                 std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket.non_blocking(true, error);
        socket.send(net::buffer(text), 0, error);
        socket.shutdown(tcp::socket::shutdown_both, error);
        return;
    }
    socket.set_option(tcp::no_delay(true), error);
    std::make_shared<Session>(*this, std::move(socket), std::move(address))->start();
}

HttpServer::HttpServer(HttpSettings settings, Handler handler, RefusalAnswer refusal, Router router)
    : state(std::make_shared<State>(std::move(settings), std::move(handler), std::move(refusal),
                                    std::move(router))) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::bind() {
    error_code error;
    const net::ip::address host = net::ip::make_address(state->settings.host, error);
    if (error) return false;
    const tcp::endpoint endpoint(host, static_cast<unsigned short>(state->settings.port));
    tcp::acceptor& acceptor = state->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(state->settings.backlog, error);
    if (!error) acceptor.non_blocking(true, error);
    if (error) {
        acceptor.close(error);
        return false;
    }
    state->boundPort = acceptor.local_endpoint(error).port();
    return !error;
}

int HttpServer::port() const {
    return state->boundPort;
}

int HttpServer::connections() const {
    return state->open.load();
}

void HttpServer::run() {
    if (state->stopped) return;
    net::post(state->acceptor.get_executor(), [this] { state->accept(); });
    std::vector<std::thread> threads;
    for (int i = 1; i < state->settings.ioThreads; i++)
        threads.emplace_back([this] { state->io.run(); });
    state->io.run();
    for (std::thread& thread : threads)
        thread.join();
    state->workers.join();
}

void HttpServer::stop() {
    state->stopped = true;
    state->io.stop();
}

} // namespace lobby
