// skirmora-lobby: the lobby service the game's online play talks to.

#include "server/lobby_options.h"
#include "server/memory_store.h"
#include "server/room_store_factory.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace lobby;

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Anywhere on the line: ./lobby.sh puts its own --port first.
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end() ||
        std::find(arguments.begin(), arguments.end(), "-h") != arguments.end()) {
        std::cout << usage();
        return 0;
    }
    std::string error;
    std::optional<LobbyOptions> options = parseOptions(arguments, error);
    if (!options) {
        std::cerr << error << "\n" << usage();
        return 2;
    }

    // Signals are taken by one thread that stops the server; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection is a descriptor: take what the hard limit allows, and never accept more
    // connections than there are descriptors left for them (Redis, logs and a margin).
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        const auto room = static_cast<int64_t>(files.rlim_cur) - 128;
        if (room < options->server.maxConnections) {
            options->server.maxConnections = static_cast<int>(std::max<int64_t>(16, room));
            std::cerr << "descriptor limit " << files.rlim_cur << ": at most "
                      << options->server.maxConnections << " connections\n";
        }
    }

    if (!loadRelaySecret(*options, std::getenv("CREDENTIALS_DIRECTORY"), error)) {
        std::cerr << error << "\n";
        return 2;
    }

    std::unique_ptr<RoomStore> store = makeRoomStore(*options, error);
    if (!store) {
        std::cerr << error << "\n";
        return 1;
    }
    EventLog log;
    RateLimiter rates(options->ratePerSecond, options->rateBurst);
    LobbyService service(*store, options->service, rates, log, options->relay);
    LobbyServer server(service, *store, rates, log, options->server);
    if (!server.bind()) {
        std::cerr << "cannot listen on " << options->server.host << ":" << options->server.port << "\n";
        return 1;
    }
    if (!options->portFile.empty()) {
        // Written whole under another name first: a reader never sees half a number.
        const std::string partial = options->portFile + ".partial";
        std::ofstream(partial) << server.port() << "\n";
        std::rename(partial.c_str(), options->portFile.c_str());
    }
    log.line("skirmora-lobby listening on " + options->server.host + ":" + std::to_string(server.port()) +
             (options->redisUrl.empty() ? " (rooms in memory)" : " (rooms in Redis)") +
             (options->relay.enabled() ? ", relay " + options->relay.address : ""));

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        const timespec tick{0, 200 * 1000 * 1000};
        while (!done) {
            if (sigtimedwait(&signals, nullptr, &tick) > 0) {
                server.stop();
                return;
            }
        }
    });
    server.run();
    done = true;
    waiter.join();
    log.line("skirmora-lobby stopped");
    return 0;
}
