#pragma once
// The transport a session gets by default: a non-blocking UDP socket on the local port and the
// steady clock.

#include "rollback.h"

namespace rollback {

// Opens the socket on 0.0.0.0:port; false (with the reason on standard error) when it cannot.
bool openUdpTransport(unsigned short port, GGPOTransport* out);

} // namespace rollback
