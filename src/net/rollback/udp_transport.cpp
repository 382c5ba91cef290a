/*
 * Backs a GGPOTransport with one non-blocking UDP socket and a steady clock. openUdpTransport
 * allocates the shared UdpTransport state, binds the socket and makes it non-blocking. It then
 * stores that state as the transport's context and fills in four free functions, each of which
 * casts the context back. closeTransport deletes the context, so no callback may run after close.
 */
#include "udp_transport.h"

#include "udp_socket.h"

#include <chrono>
#include <cstdio>

namespace rollback {
namespace {
// Per-transport state; `start` is captured at construction, so nowMs counts from the moment the
// transport opened.
struct UdpTransport {
    udp::Socket socket;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

int sendTo(void* context, const void* data, int length, unsigned int ip, unsigned short port) {
    auto* self = static_cast<UdpTransport*>(context);
    return self->socket.sendTo(data, static_cast<size_t>(length), udp::Address(ip, port));
}

int receiveFrom(void* context, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
    auto* self = static_cast<UdpTransport*>(context);
    udp::Address from;
    // Empty datagrams carry nothing; skip them rather than answer "nothing waiting".
    for (int skipped = 0; skipped < 64; skipped++) {
        const int length = self->socket.receiveFrom(buffer, static_cast<size_t>(capacity), &from);
        if (length < 0) return 0; // nothing waiting (or an error the next call meets again)
        if (length == 0) continue;
        *ip = from.host();
        *port = from.port();
        return length;
    }
    return 0;
}

unsigned int nowMs(void* context) {
    auto* self = static_cast<UdpTransport*>(context);
    const auto elapsed = std::chrono::steady_clock::now() - self->start;
    // Truncated to 32 bits, so the value wraps after about 49.7 days of uptime.
    return static_cast<unsigned int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void closeTransport(void* context) {
    delete static_cast<UdpTransport*>(context);
}
} // namespace

bool openUdpTransport(unsigned short port, GGPOTransport* out) {
    auto* self = new UdpTransport();
    // On either failure the half-built state is freed and `out` is left untouched.
    if (!self->socket.bind(udp::Address::any(port)) || !self->socket.setNonBlocking(true)) {
        std::fprintf(stderr, "GGPO: %s\n", self->socket.lastErrorText().c_str());
        delete self;
        return false;
    }
    out->context = self;
    out->send_to = sendTo;
    out->receive_from = receiveFrom;
    out->now_ms = nowMs;
    out->close = closeTransport;
    return true;
}

} // namespace rollback
