// skirmora-lobby: the lobby service the game's online play talks to.

#include "server/lobby_options.h"
#include "server/memory_store.h"
#include "server/room_store_factory.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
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
    const std::optional<LobbyOptions> options = parseOptions(arguments, error);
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

    std::unique_ptr<RoomStore> store = makeRoomStore(*options, error);
    if (!store) {
        std::cerr << error << "\n";
        return 1;
    }
    EventLog log;
    RateLimiter rates(options->ratePerSecond, options->rateBurst);
    LobbyService service(*store, options->service, rates, log);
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
             (options->redisUrl.empty() ? " (rooms in memory)" : " (rooms in Redis)"));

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
