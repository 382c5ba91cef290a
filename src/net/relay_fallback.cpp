/*
 * Makes a TURN allocation from a socket bound to the match port for this call only. It pumps the
 * client with every datagram that arrives and the current time until the client leaves Allocating
 * or `limit` passes. The client is then handed over without a sender.
 */
#include "net/relay_fallback.h"

#include "net/rollback/udp_socket.h"

#include <optional>

namespace relay {

std::unique_ptr<turn::Client> allocateFrom(int port, const turn::Credentials& credentials,
                                           std::chrono::milliseconds limit) {
    udp::Socket socket;
    // Non-blocking, so the read loop below ends once nothing is left to read.
    if (!socket.bind(udp::Address::any(static_cast<uint16_t>(port))) || !socket.setNonBlocking(true))
        return nullptr;
    const udp::Address server(credentials.server.ip, credentials.server.port);
    // The sender holds the local socket and server by reference: it is valid only while this
    // function runs.
    auto client = std::make_unique<turn::Client>(credentials, [&](const uint8_t* data, size_t length) {
        return socket.sendTo(data, length, server) == static_cast<int>(length);
    });
    client->allocate(turn::steadyNow());
    for (const auto until = std::chrono::steady_clock::now() + limit;
         client->state() == turn::Client::State::Allocating && std::chrono::steady_clock::now() < until;) {
        socket.waitReadable(5);
        uint8_t buffer[1500];
        udp::Address from;
        // Drains every waiting datagram into the client before servicing it.
        for (int length; (length = socket.receiveFrom(buffer, sizeof buffer, &from)) >= 0;) {
            std::optional<turn::Client::Delivery> ignored;
            client->handle({from.host(), from.port()}, buffer, static_cast<size_t>(length), turn::steadyNow(),
                           &ignored);
        }
        // Runs each pass, also when nothing arrived, with the same clock the client was allocated
        // on.
        client->service(turn::steadyNow());
    }
    // The socket goes with this function; the session's transport sends from here on.
    client->setSender(nullptr);
    // A refused or unfinished allocation returns null, destroying the client.
    if (client->state() != turn::Client::State::Ready) return nullptr;
    return client;
}

} // namespace relay
