#pragma once
// Checks of the untrusted parts of a lobby request: addresses, nesting and fighter texts. Pure
// functions, so that they are tested and fuzzed without a server.

#include <optional>
#include <string>
#include <string_view>

namespace lobby {

// "a.b.c.d" with four decimal octets 0 to 255, no signs, spaces or extra characters.
bool isIPv4(std::string_view text);
// The declared port of a "remote" text: "a.b.c.d:port" or ":port" (the game's public-address
// lookup failed) with a port from 1 to 65535. Anything else is malformed.
std::optional<int> declaredPort(std::string_view remote);
// The IPv4 text of a socket's peer address, IPv4-mapped IPv6 included; nullopt for other peers.
std::optional<std::string> peerIPv4(std::string_view address);
// The deepest nesting of arrays and objects in a JSON text, strings skipped; checked before
// parsing so that a body of brackets cannot make parsing or freeing recurse deeply.
int jsonNesting(std::string_view text);
// A fighter's text form as peers will read it: a JSON object of at most `maxBytes`, nested at
// most four deep (object, clothes array, cloth object).
bool isFighterText(const std::string& text, size_t maxBytes);

} // namespace lobby
