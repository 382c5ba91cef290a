#pragma once
// A rollback session's way to peers it cannot reach directly: wraps the session's own transport
// so that datagrams to the TURN client's peers go to the relay server as ChannelData, and what
// those peers send through the relay comes back to the session as if from the peers themselves.
// The session, its datagram tags and its player addresses stay as they are; every other peer
// is still reached directly through the wrapped transport.

#include "net/rollback/rollback.h"
#include "net/turn_client.h"

#include <memory>

namespace relay {

// Builds the transport to install (ggpo_set_transport) over `inner`, the session's transport as
// ggpo_get_transport gave it. `client` must have been allocated from the same local port the
// session uses; from here on it sends through `inner` and is serviced on every receive. Closing
// the transport gives the allocation back and closes `inner`.
GGPOTransport wrapTransport(const GGPOTransport& inner, std::unique_ptr<turn::Client> client);

// The client inside a transport made by wrapTransport (to add peers or read its addresses).
turn::Client* clientOf(const GGPOTransport& transport);

} // namespace relay
