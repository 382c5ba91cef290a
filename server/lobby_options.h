#pragma once
// The lobby's command line: every limit is a flag with a default safe to expose on the internet.

#include "server/lobby_server.h"
#include "server/lobby_service.h"
#include "server/room_store.h"

#include <optional>
#include <string>
#include <vector>

namespace lobby {

struct LobbyOptions {
    ServerSettings server;
    ServiceLimits service;
    StoreLimits store;
    double ratePerSecond = 10;
    double rateBurst = 20;
    // Empty keeps the rooms in this process.
    std::string redisUrl;
    // Written with the bound port once listening (useful with --port 0).
    std::string portFile;
    // The TURN relay offered to full rooms; its secret is read by loadRelaySecret, never a flag.
    RelaySettings relay;
    std::string relaySecretFile;
};

// Parses the arguments after the program name; on failure `error` says which one and why.
std::optional<LobbyOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error);
std::string usage();

// The relay's shared secret: the systemd credential "turn-secret" from `credentialsFolder` when
// there is one, else the file of --turn-secret-file. False with the reason when --turn-address is
// given and no secret is found, or a secret is given without an address to offer.
bool loadRelaySecret(LobbyOptions& options, const char* credentialsFolder, std::string& error);

} // namespace lobby
