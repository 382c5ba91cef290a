#pragma once
// The addresses other players may reach this game's match port on: its own local addresses (for
// players on the same network) and the one a STUN server saw it come from, which is what a home
// router turned the match port into. Asked from the match socket itself, so that the router's
// mapping learned is the one the match uses.

#include "net/rollback/udp_socket.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reflexive {

// Asks `server` from `socket` (bound, any blocking mode) up to `attempts` times, `waitMs` apart;
// the address it saw, or nothing when it never answered.
std::optional<udp::Address> discover(udp::Socket& socket, const udp::Address& server, int attempts = 4,
                                     int waitMs = 250);

// This machine's IPv4 addresses other than loopback, each with `port`.
std::vector<udp::Address> localAddresses(uint16_t port);

// "host:port" or "host" (then `defaultPort`) resolved to an IPv4 address; nothing when the name
// does not resolve or the port is out of range.
std::optional<udp::Address> resolve(const std::string& hostPort, uint16_t defaultPort);

// The host name of an http or https URL ("" when it has none).
std::string urlHost(const std::string& url);

} // namespace reflexive
