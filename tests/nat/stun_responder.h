#pragma once
// The least STUN server the simulated internet needs: it answers every Binding request with the
// address the request came from (XOR-MAPPED-ADDRESS), on each of the given ports, until `limit`
// has passed or it is killed. Run it in a child inside the public namespace.

#include "net/rollback/udp_socket.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace nat {

// The Binding success answer to `request` for a client seen at `from`; empty when `request` is
// no Binding request.
std::vector<uint8_t> bindingAnswer(const uint8_t* request, size_t size, const udp::Address& from);

// Serves on `host`'s `ports`; answers how many requests it answered.
std::string serveStun(const std::string& host, const std::vector<uint16_t>& ports,
                      std::chrono::milliseconds limit);

} // namespace nat
