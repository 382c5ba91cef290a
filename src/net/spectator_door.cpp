/*
 * Admits spectators into a running GGPO session from the lobby's room status. poll either waits on
 * an outstanding request or, once PollSeconds have passed, starts a new status request. A finished
 * answer goes to admit, which adds every newly listed address it can parse. open must precede
 * poll; close cancels any request and forgets who was served.
 */
#include "net/spectator_door.h"

#include "net/lobby.h"
#include "net/net_tools.h"

#include <cstdio>
#include <iostream>

void SpectatorDoor::open(int code) {
    // Closing first cancels a request for a previous room and clears its served set.
    close();
    code_ = code;
    request_ = std::make_unique<Lobby::Request>();
    sincePoll_.restart();
}

void SpectatorDoor::close() {
    if (request_) request_->cancel();
    request_.reset();
    added_.clear();
    code_ = -1;
}

void SpectatorDoor::poll(GGPOSession* session) {
    if (!request_ || session == nullptr) return;
    if (request_->busy()) {
        // Only a finished request reaches admit; while busy, the poll timer is neither checked nor
        // restarted.
        if (request_->poll()) admit(session, Lobby::accepted(*request_));
        return;
    }
    if (sincePoll_.getElapsedTime().asSeconds() < PollSeconds) return;
    sincePoll_.restart();
    request_->start(Lobby::serverUrl(), Lobby::statusRequest(code_, -1, true));
}

int SpectatorDoor::admit(GGPOSession* session, const nlohmann::json& answer) {
    if (answer.is_null()) return 0;
    const Lobby::Room room = Lobby::getRoomFromJSON(answer);
    // Another room's answer names nobody who may watch this match.
    if (room.code != code_) return 0;
    int added = 0;
    for (const std::string& remote : room.spectators) {
        // Served addresses are skipped, so repeated answers add nobody twice; a failed
        // ggpo_add_player leaves the address unmarked, and the next answer tries it again.
        if (added_.count(remote)) continue;
        const std::optional<udp::Address> address = parseRemote(remote);
        if (!address) continue;
        GGPOPlayer spectator{};
        spectator.size = sizeof spectator;
        spectator.type = GGPO_PLAYERTYPE_SPECTATOR;
        // snprintf truncates a host text longer than the field and always terminates it.
        std::snprintf(spectator.u.remote.ip_address, sizeof spectator.u.remote.ip_address, "%s",
                      address->hostText().c_str());
        spectator.u.remote.port = address->port();
        GGPOPlayerHandle handle = GGPO_INVALID_HANDLE;
        if (ggpo_add_player(session, &spectator, &handle) != GGPO_OK) continue;
        added_.insert(remote);
        added++;
        std::cout << "Online: serving spectator " << remote << "\n";
    }
    return added;
}
