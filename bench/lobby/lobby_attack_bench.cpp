// A real skirmora-lobby under attack over loopback, with its default limits:
//
// - starvation: 500 connections from one address trickle a request a byte a second and 5,000
//   idle connections from 250 other addresses (127.1.x.y) send nothing, each reopened as soon as
//   the lobby closes it, while a player at 127.0.0.1 polls its room's status on a fresh
//   connection every 150 ms with the game's 5 s limit. Counters: probes, within_100ms_pct
//   (answered within 100 ms), answered_pct (within 5 s), p50/p99/max latency in ms, and
//   quiet_within_100ms_pct, the same share for 60 polls before the attack (what the machine
//   gives at the time: on a machine shared with other work the attack is not the only delay).
// - chunked bodies: 8 connections each upload a chunked body of up to 64 MB as fast as the lobby
//   reads it. Counters: the lobby's peak resident memory (peak_rss_mb, VmHWM), its resident memory
//   a second after (rss_after_mb) and the megabytes the uploads got into the connection (sent_mb).
//
//   build/release/lobby_load_bench --benchmark_filter=Attack --benchmark_counters_tabular=true
//
// SKIRMORA_LOBBY in the environment names another lobby binary to attack (an older build).

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// One lobby process with its default limits on a free loopback port, stopped by its id.
class AttackedLobby {
public:
    AttackedLobby() {
        directory = std::filesystem::temp_directory_path() / ("lobby-attack-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        const std::string portFile = (directory / "port").string();
        std::filesystem::remove(portFile);
        const char* binary = std::getenv("SKIRMORA_LOBBY");
        std::vector<std::string> arguments = {binary ? binary : SKIRMORA_LOBBY_BINARY, "--port", "0",
                                              "--port-file", portFile};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && pid > 0 && port <= 0; i++) {
            std::ifstream(portFile) >> port;
            if (port <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~AttackedLobby() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    // A field of /proc/PID/status in kilobytes (VmRSS, VmHWM).
    long statusKb(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        return -1;
    }

    pid_t pid = -1;
    int port = -1;

private:
    std::filesystem::path directory;
};

sockaddr_in loopback(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

// A non-blocking socket bound to `source` and connecting to the lobby; -1 on failure.
int startConnect(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in from = loopback(source, 0);
    const sockaddr_in to = loopback("127.0.0.1", port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request on a fresh connection from 127.0.0.1, the way the game sends it; the answer's
// status and body, or nothing when no whole answer came within `limit`.
struct Probe {
    int status = 0;
    std::string body;
    double ms = 0;
};
std::optional<Probe> ask(int port, const json& request, std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    const auto deadline = start + limit;
    const int fd = startConnect("127.0.0.1", port);
    if (fd < 0) return std::nullopt;
    const std::string body = "data=" + request.dump();
    std::string out = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string in;
    size_t sent = 0;
    std::optional<Probe> result;
    while (Clock::now() < deadline) {
        const int wait =
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()) +
            1;
        pollfd waiting{fd, static_cast<short>(sent < out.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&waiting, 1, wait) <= 0) continue;
        if (sent < out.size()) {
            const ssize_t wrote = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (wrote < 0 && errno != EAGAIN) break;
            if (wrote > 0) sent += static_cast<size_t>(wrote);
            continue;
        }
        char buffer[8192];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EAGAIN) continue;
        if (got > 0) in.append(buffer, static_cast<size_t>(got));
        const size_t headerEnd = in.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            std::string lower = in.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            const size_t length = lower.find("content-length:");
            if (length != std::string::npos) {
                const size_t want = std::strtoul(lower.c_str() + length + 15, nullptr, 10);
                if (in.size() >= headerEnd + 4 + want) {
                    result = Probe{std::atoi(in.c_str() + 9), in.substr(headerEnd + 4, want),
                                   std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
                    break;
                }
            }
        }
        if (got <= 0) break;
    }
    ::close(fd);
    return result;
}

// Holds `count` connections from each of `sources`, reopening each one the lobby closes; slow
// ones send a request line and then one header byte a second, idle ones nothing.
class Attackers {
public:
    Attackers(int port, std::vector<std::string> sources, int perSource, bool slow) : port(port), slow(slow) {
        for (const std::string& source : sources)
            for (int i = 0; i < perSource; i++)
                connections.push_back({source, -1, Clock::now()});
        thread = std::thread([this] { loop(); });
    }
    ~Attackers() {
        done = true;
        thread.join();
        for (Connection& connection : connections)
            if (connection.fd >= 0) ::close(connection.fd);
    }
    int open() const { return established.load(); }
    long reopened() const { return reopens.load(); }

private:
    struct Connection {
        std::string source;
        int fd;
        Clock::time_point retryAt;
        bool connected = false;
    };

    void reopen(size_t index) {
        Connection& connection = connections[index];
        if (connection.fd >= 0) {
            epoll_ctl(epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
            ::close(connection.fd);
            if (connection.connected) established--;
            reopens++;
        }
        connection.fd = -1;
        connection.connected = false;
        connection.retryAt = Clock::now() + std::chrono::milliseconds(100);
    }

    void loop() {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        std::vector<epoll_event> events(1024);
        auto nextTrickle = Clock::now();
        while (!done) {
            const auto now = Clock::now();
            for (size_t i = 0; i < connections.size(); i++) {
                Connection& connection = connections[i];
                if (connection.fd >= 0 || now < connection.retryAt) continue;
                connection.fd = startConnect(connection.source, port);
                if (connection.fd < 0) {
                    connection.retryAt = now + std::chrono::milliseconds(100);
                    continue;
                }
                epoll_event event{};
                event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
                event.data.u64 = i;
                epoll_ctl(epoll, EPOLL_CTL_ADD, connection.fd, &event);
            }
            const int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 20);
            for (int e = 0; e < ready; e++) {
                const size_t index = events[static_cast<size_t>(e)].data.u64;
                Connection& connection = connections[index];
                const uint32_t what = events[static_cast<size_t>(e)].events;
                if (what & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
                    reopen(index);
                    continue;
                }
                if ((what & EPOLLOUT) && !connection.connected) {
                    connection.connected = true;
                    established++;
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.u64 = index;
                    epoll_ctl(epoll, EPOLL_CTL_MOD, connection.fd, &event);
                    if (slow) ::send(connection.fd, "POST / HTTP/1.1\r\nX-Slow: ", 26, MSG_NOSIGNAL);
                }
                if (what & EPOLLIN) {
                    char buffer[4096];
                    if (::recv(connection.fd, buffer, sizeof buffer, 0) <= 0) reopen(index);
                }
            }
            if (slow && Clock::now() >= nextTrickle) {
                nextTrickle += std::chrono::seconds(1);
                for (size_t i = 0; i < connections.size(); i++)
                    if (connections[i].connected && ::send(connections[i].fd, "a", 1, MSG_NOSIGNAL) < 0)
                        reopen(i);
            }
        }
        ::close(epoll);
    }

    int port;
    bool slow;
    std::vector<Connection> connections;
    int epoll = -1;
    std::atomic<bool> done{false};
    std::atomic<int> established{0};
    std::atomic<long> reopens{0};
    std::thread thread;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

void BM_AttackStarvation(benchmark::State& state) {
    raiseDescriptorLimit();
    for (auto _ : state) {
        AttackedLobby lobby;
        if (lobby.port <= 0) {
            state.SkipWithError("the lobby did not start");
            return;
        }
        const auto created = ask(lobby.port, {{"reason", "create-room"}, {"player_max", 2}, {"password", ""}},
                                 std::chrono::seconds(5));
        const json room = created ? json::parse(created->body, nullptr, false) : json();
        const int code = room.is_object() ? room.value("code", -1) : -1;
        const auto joined = ask(lobby.port,
                                {{"reason", "join-room"},
                                 {"code", code},
                                 {"password", ""},
                                 {"slot", -1},
                                 {"remote", ":50001"},
                                 {"config", "{}"}},
                                std::chrono::seconds(5));
        if (code < 0 || !joined || joined->status != 200) {
            state.SkipWithError("the player could not make its room");
            return;
        }
        const json poll = {{"reason", "status-room"}, {"code", code}, {"remote", ":50001"}};
        // The same polls before the attack: what this machine gives without it.
        int quiet = 0;
        for (int i = 0; i < 60; i++) {
            const auto next = Clock::now() + std::chrono::milliseconds(150);
            const std::optional<Probe> probe = ask(lobby.port, poll, std::chrono::seconds(5));
            if (probe && probe->status == 200 && probe->ms <= 100) quiet++;
            std::this_thread::sleep_until(next);
        }
        std::vector<std::string> others;
        for (int i = 0; i < 250; i++)
            others.push_back("127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200));
        Attackers slow(lobby.port, {"127.0.0.2"}, 500, true);
        Attackers idle(lobby.port, others, 20, false);
        // Until the attack holds its connections, or 10 s.
        for (int waited = 0; waited < 100 && slow.open() + idle.open() < 5400; waited++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int held = 0;
        std::vector<double> latencies;
        int probes = 0;
        int answered = 0;
        int quick = 0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            const auto next = Clock::now() + std::chrono::milliseconds(150);
            held = std::max(held, slow.open() + idle.open());
            const std::optional<Probe> probe = ask(lobby.port, poll, std::chrono::seconds(5));
            probes++;
            if (probe && probe->status == 200) {
                answered++;
                if (probe->ms <= 100) quick++;
                latencies.push_back(probe->ms);
            } else {
                latencies.push_back(5000);
            }
            std::this_thread::sleep_until(next);
        }
        state.counters["probes"] = probes;
        state.counters["within_100ms_pct"] = 100.0 * quick / std::max(1, probes);
        state.counters["quiet_within_100ms_pct"] = 100.0 * quiet / 60;
        state.counters["answered_pct"] = 100.0 * answered / std::max(1, probes);
        state.counters["p50_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["max_ms"] = percentile(latencies, 1.0);
        state.counters["attack_held"] = held;
        state.counters["attack_reopened"] = static_cast<double>(slow.reopened() + idle.reopened());
        state.counters["rss_mb"] = static_cast<double>(lobby.statusKb("VmRSS")) / 1024.0;
    }
}
BENCHMARK(BM_AttackStarvation)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Uploads a chunked body of up to `total` bytes; answers the bytes sent before the lobby stopped it.
size_t uploadChunked(int port, size_t total) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback("127.0.0.1", port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return 0;
    }
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    size_t sent = 0;
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0)
        while (sent < total) {
            const ssize_t wrote = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<size_t>(wrote);
        }
    ::close(fd);
    return sent;
}

void BM_AttackChunkedBodies(benchmark::State& state) {
    for (auto _ : state) {
        AttackedLobby lobby;
        if (lobby.port <= 0) {
            state.SkipWithError("the lobby did not start");
            return;
        }
        const long idle = lobby.statusKb("VmRSS");
        std::atomic<size_t> sent{0};
        std::vector<std::thread> uploads;
        for (int i = 0; i < 8; i++)
            uploads.emplace_back([&] { sent += uploadChunked(lobby.port, size_t(64) << 20); });
        for (std::thread& upload : uploads)
            upload.join();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["idle_rss_mb"] = static_cast<double>(idle) / 1024.0;
        state.counters["peak_rss_mb"] = static_cast<double>(lobby.statusKb("VmHWM")) / 1024.0;
        state.counters["rss_after_mb"] = static_cast<double>(lobby.statusKb("VmRSS")) / 1024.0;
        state.counters["sent_mb"] = static_cast<double>(sent.load()) / (1 << 20);
        const auto alive = ask(lobby.port, {{"reason", "list-room"}}, std::chrono::seconds(5));
        state.counters["answers_after"] = alive && alive->status == 200 ? 1 : 0;
    }
}
BENCHMARK(BM_AttackChunkedBodies)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
