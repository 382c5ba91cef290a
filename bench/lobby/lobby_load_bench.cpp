// Load on a real skirmora-lobby over loopback: 1,000 open rooms of four with 2,000 members
// polling status through many keep-alive connections, with joins, leaves and list requests mixed
// in, with the rooms in the lobby's memory, in Redis behind one instance and in Redis shared by two
// instances (the connections spread over both); and the server's resident memory holding 10,000
// rooms. Client, servers and Redis share the machine.
//
//   build/release/lobby_load_bench --benchmark_counters_tabular=true
//
// Counters: rps (requests answered per second), p50/p99/p999 latency in milliseconds, errors
// (answers other than "OK"; unanswered: those with no HTTP answer at all), and for the memory case the
// server's resident kilobytes.

#include "server/redis_process.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {
// One skirmora-lobby process on a free loopback port, stopped by its id.
class Lobby {
public:
    explicit Lobby(std::vector<std::string> flags) {
        directory = std::filesystem::temp_directory_path() / ("lobby-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        portFile = (directory / ("port" + std::to_string(counter++))).string();
        std::filesystem::remove(portFile);
        std::vector<std::string> arguments = {SKIRMORA_LOBBY_BINARY, "--port", "0", "--port-file", portFile};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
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
    ~Lobby() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    long residentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    pid_t pid = -1;
    int port = -1;

private:
    static inline int counter = 0;
    std::filesystem::path directory;
    std::string portFile;
};

// A fighter text of the size the game sends (five garments, names in every slot).
std::string fighterText() {
    json clothes = json::array();
    for (int i = 0; i < 5; i++)
        clothes.push_back({{"b", 40 * i}, {"g", 200}, {"name", "garment" + std::to_string(i)}, {"r", 17}});
    json moves = json::array();
    json motions = json::array();
    for (int i = 0; i < 42; i++) {
        moves.push_back("move_name_" + std::to_string(i));
        motions.push_back(i >= 17 ? "236A" : "");
    }
    return json{{"clothes", clothes}, {"motions", motions}, {"moves", moves}}.dump();
}

class Connection {
public:
    explicit Connection(int port) : client("127.0.0.1", port) {
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(std::chrono::seconds(10));
    }
    // True when the answer was {"response":"OK",...}.
    bool ask(const json& request, json* answer = nullptr) {
        auto result = client.Post("/", "data=" + request.dump(), "application/x-www-form-urlencoded");
        if (!result) {
            unanswered++;
            return false;
        }
        json parsed = json::parse(result->body, nullptr, false);
        const bool ok = parsed.is_object() && parsed.value("response", "") == "OK";
        if (answer) *answer = std::move(parsed);
        return ok;
    }

    // Requests that got no HTTP answer at all (as opposed to a refusal).
    long unanswered = 0;

private:
    httplib::Client client;
};

std::string remote(int port) {
    return "203.0.113.1:" + std::to_string(port);
}

struct Population {
    std::vector<int> codes;
    std::vector<std::pair<int, int>> members; // room code, declared port
};

// `rooms` rooms of four with two members each, filled through `threads` connections.
Population populate(int port, int rooms, int threads, const std::string& fighter) {
    Population population;
    population.codes.resize(static_cast<size_t>(rooms));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            Connection connection(port);
            // A request lost on a busy machine is asked again: a room left unfilled would turn
            // every later poll of its members into an error.
            auto insist = [&connection](const json& request, json* answer = nullptr) {
                for (int attempt = 0; attempt < 5 && !connection.ask(request, answer); attempt++) {
                }
            };
            for (int r = t; r < rooms; r += threads) {
                json answer;
                insist({{"reason", "create-room"}, {"player_max", 4}, {"password", ""}}, &answer);
                const int code = answer.is_object() ? answer.value("code", -1) : -1;
                population.codes[static_cast<size_t>(r)] = code;
                for (int m = 0; m < 2; m++)
                    insist({{"reason", "join-room"},
                            {"code", code},
                            {"password", ""},
                            {"slot", -1},
                            {"remote", remote(10000 + r * 2 + m)},
                            {"config", fighter}});
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    for (int r = 0; r < rooms; r++)
        for (int m = 0; m < 2; m++)
            population.members.emplace_back(population.codes[static_cast<size_t>(r)], 10000 + r * 2 + m);
    return population;
}

std::vector<std::string> baseFlags() {
    // Every request comes from 127.0.0.1 (all players of a room too, like a LAN party) and the
    // members must not expire while they wait their turn.
    return {
        "--rate",      "0",     "--slots-per-address",     "4",     "--max-connections-per-address", "1000",
        "--max-rooms", "20000", "--max-rooms-per-address", "20000", "--member-timeout-ms",           "600000",
        "--threads",   "128"};
}

double percentile(std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const size_t index =
        std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())));
    return sorted[index];
}

// Each connection loops: 90 % status polls of a random member, 5 % room lists, 5 % a join of a
// passing player into a random room followed by its leave.
void runMix(benchmark::State& state, const std::vector<int>& ports, int connections, double seconds) {
    const std::string fighter = fighterText();
    const Population population = populate(ports[0], 1000, 16, fighter);
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::atomic<long> errors{0};
    std::atomic<long> unanswered{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int c = 0; c < connections; c++)
        workers.emplace_back([&, c] {
            Connection connection(ports[static_cast<size_t>(c) % ports.size()]);
            std::mt19937 random(static_cast<unsigned>(c));
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(200000);
            auto timed = [&](const json& request) {
                const auto before = Clock::now();
                if (!connection.ask(request)) errors++;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            };
            while (Clock::now() < end) {
                const unsigned roll = random() % 100;
                if (roll < 90) {
                    const auto& [code, port] = population.members[random() % population.members.size()];
                    timed({{"reason", "status-room"}, {"code", code}, {"remote", remote(port)}});
                } else if (roll < 95) {
                    timed({{"reason", "list-room"}, {"remote", remote(1)}});
                } else {
                    const int code = population.codes[random() % population.codes.size()];
                    const std::string passer = remote(40000 + c);
                    timed({{"reason", "join-room"},
                           {"code", code},
                           {"password", ""},
                           {"slot", -1},
                           {"remote", passer},
                           {"config", fighter}});
                    timed({{"reason", "leave-room"}, {"code", code}, {"remote", passer}});
                }
            }
            unanswered += connection.unanswered;
        });
    for (std::thread& worker : workers)
        worker.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    state.counters["rps"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["p999_ms"] = percentile(all, 0.999);
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["errors"] = static_cast<double>(errors.load());
    state.counters["unanswered"] = static_cast<double>(unanswered.load());
}

void BM_LobbyLoad(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Lobby lobby(baseFlags());
        if (lobby.port <= 0) {
            state.SkipWithError("the lobby did not start");
            return;
        }
        runMix(state, {lobby.port}, connections, 10.0);
    }
}
BENCHMARK(BM_LobbyLoad)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same mix with the rooms in Redis, through `state.range(1)` instances sharing it.
void BM_LobbyLoadRedis(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    const int instances = static_cast<int>(state.range(1));
    for (auto _ : state) {
        RedisProcess redis;
        if (!redis.running()) {
            state.SkipWithError("redis-server did not start");
            return;
        }
        std::vector<std::string> flags = baseFlags();
        flags.insert(flags.end(), {"--redis", redis.url()});
        std::vector<std::unique_ptr<Lobby>> lobbies;
        std::vector<int> ports;
        for (int i = 0; i < instances; i++) {
            lobbies.push_back(std::make_unique<Lobby>(flags));
            if (lobbies.back()->port <= 0) {
                state.SkipWithError("the lobby did not start");
                return;
            }
            ports.push_back(lobbies.back()->port);
        }
        runMix(state, ports, connections, 10.0);
    }
}
BENCHMARK(BM_LobbyLoadRedis)
    ->ArgsProduct({{16, 64}, {1, 2}})
    ->ArgNames({"connections", "instances"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_LobbyMemory10000Rooms(benchmark::State& state) {
    for (auto _ : state) {
        Lobby lobby(baseFlags());
        if (lobby.port <= 0) {
            state.SkipWithError("the lobby did not start");
            return;
        }
        const long before = lobby.residentKb();
        const Population population = populate(lobby.port, 10000, 8, fighterText());
        const long after = lobby.residentKb();
        state.counters["rooms"] = static_cast<double>(population.codes.size());
        state.counters["members"] = static_cast<double>(population.members.size());
        state.counters["rss_idle_kb"] = static_cast<double>(before);
        state.counters["rss_kb"] = static_cast<double>(after);
        state.counters["kb_per_room"] = static_cast<double>(after - before) / 10000.0;
    }
}
BENCHMARK(BM_LobbyMemory10000Rooms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
