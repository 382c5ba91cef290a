/*
 * Wraps a session transport with a TURN client. Sends to peers the client knows go through the
 * client; sends to anyone else go straight to `inner`. Every received datagram goes through
 * client->handle first. The session gets direct datagrams and relayed payloads, while the relay's
 * own messages are consumed. The heap RelayTransport is owned by the returned transport's context
 * and freed by closeTransport.
 */
#include "net/relay_transport.h"

#include <cstring>

namespace relay {
namespace {

// Each datagram read from `inner` lands here before the client decides what it is.
struct RelayTransport {
    GGPOTransport inner;
    std::unique_ptr<turn::Client> client;
    uint8_t buffer[2048];
};

int sendTo(void* context, const void* data, int length, unsigned int ip, unsigned short port) {
    auto* self = static_cast<RelayTransport*>(context);
    const stun::Address to{ip, port};
    if (!self->client->hasPeer(to)) return self->inner.send_to(self->inner.context, data, length, ip, port);
    // A negative length is refused before it could be cast to size_t.
    if (length < 0) return -1;
    return self->client->sendTo(to, static_cast<const uint8_t*>(data), static_cast<size_t>(length)) ? length
                                                                                                    : -1;
}

int receiveFrom(void* context, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
    auto* self = static_cast<RelayTransport*>(context);
    // The client's clock, the one it was allocated on before the session began.
    const turn::Millis now = turn::steadyNow();
    // Serviced on every receive, so the client's timed work goes on while the session polls.
    self->client->service(now);
    // The relay's own answers are taken here and never reach the session: read on past them.
    for (int taken = 0; taken < 64; taken++) {
        unsigned int fromIp = 0;
        unsigned short fromPort = 0;
        const int length = self->inner.receive_from(self->inner.context, self->buffer, sizeof self->buffer,
                                                    &fromIp, &fromPort);
        // Nothing waiting (0) or an error (negative) from `inner` is passed through unchanged.
        if (length <= 0) return length;
        std::optional<turn::Client::Delivery> delivery;
        if (!self->client->handle(stun::Address{fromIp, fromPort}, self->buffer, static_cast<size_t>(length),
                                  now, &delivery)) {
            // A peer reached directly.
            const int copied = length < capacity ? length : capacity;
            std::memcpy(buffer, self->buffer, static_cast<size_t>(copied));
            *ip = fromIp;
            *port = fromPort;
            return copied;
        }
        // A relay message, or an empty delivery, is consumed; the next datagram is read.
        if (!delivery || delivery->length == 0) continue;
        const int copied =
            static_cast<int>(delivery->length) < capacity ? static_cast<int>(delivery->length) : capacity;
        // memmove, so the copy holds even if delivery->data and `buffer` overlap.
        std::memmove(buffer, delivery->data, static_cast<size_t>(copied));
        *ip = delivery->peer.ip;
        *port = delivery->peer.port;
        return copied;
    }
    return 0;
}

unsigned int nowMs(void* context) {
    auto* self = static_cast<RelayTransport*>(context);
    return self->inner.now_ms(self->inner.context);
}

void closeTransport(void* context) {
    auto* self = static_cast<RelayTransport*>(context);
    // The client closes first, while `inner` can still carry its last message to the relay.
    self->client->close();
    if (self->inner.close) self->inner.close(self->inner.context);
    delete self;
}

} // namespace

GGPOTransport wrapTransport(const GGPOTransport& inner, std::unique_ptr<turn::Client> client) {
    auto* self = new RelayTransport{inner, std::move(client), {}};
    // From here on the client reaches the relay server through `inner`, replacing the sender it
    // was allocated with.
    self->client->setSender([self](const uint8_t* data, size_t length) {
        const stun::Address& server = self->client->server();
        return self->inner.send_to(self->inner.context, data, static_cast<int>(length), server.ip,
                                   server.port) == static_cast<int>(length);
    });
    GGPOTransport out{};
    out.context = self;
    out.send_to = sendTo;
    out.receive_from = receiveFrom;
    out.now_ms = nowMs;
    out.close = closeTransport;
    return out;
}

turn::Client* clientOf(const GGPOTransport& transport) {
    // A transport is recognized as one made here by its send_to function; any other gives null.
    if (transport.send_to != sendTo || !transport.context) return nullptr;
    return static_cast<RelayTransport*>(transport.context)->client.get();
}

} // namespace relay
