#pragma once
// The way round routers that let nothing in: an allocation on the lobby's relay, made from the
// match port itself before the session binds it again, so that the router's mapping towards the
// relay stays the one the allocation knows.

#include "net/turn_client.h"

#include <chrono>
#include <memory>

namespace relay {

// Allocates on `credentials.server` from local UDP `port`; nothing when the relay does not grant
// one within `limit`. The client then has no sender: the session's transport sends for it.
std::unique_ptr<turn::Client> allocateFrom(int port, const turn::Credentials& credentials,
                                           std::chrono::milliseconds limit = std::chrono::seconds(3));

} // namespace relay
