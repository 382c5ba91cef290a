#pragma once
// The way in for spectators on the peer that serves them (the room's first player): while the
// match runs it polls the lobby now and then, saying it plays (which keeps the running room open
// to spectators), and hands the session every spectator address the lobby lists for the room.
// Only those addresses are ever served: a spectator is a named member of the room.

#include "net/lobby_request.h"
#include "net/rollback/rollback.h"

#include <SFML/System/Clock.hpp>

#include <memory>
#include <set>
#include <string>

class SpectatorDoor {
public:
    static constexpr float PollSeconds = 1.0f;

    // Opens for room `code`; a door never opened does nothing.
    void open(int code);
    void close();
    // Moves the poll on without waiting; adds newly listed spectators to `session`.
    void poll(GGPOSession* session);
    // Adds the spectators of a status answer that are not served yet; answers how many it added.
    // Each address is added once: one the session dropped for stalling is not taken back.
    int admit(GGPOSession* session, const nlohmann::json& answer);
    int served() const { return static_cast<int>(added_.size()); }

private:
    int code_ = -1;
    std::unique_ptr<Lobby::Request> request_;
    sf::Clock sincePoll_;
    std::set<std::string> added_;
};
