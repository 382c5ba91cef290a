// libFuzzer target for what a relay server (or anyone spoofing it) may send the game: any bytes
// must be read or refused without a crash, by the message reader, the ChannelData reader and the
// TURN client, and a message that reads must read the same a second time.

#include "net/stun_message.h"
#include "net/turn_client.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const stun::Transaction transaction{};
    (void)stun::mappedAddress(data, size, transaction);
    if (auto frame = stun::readChannelData(data, size)) {
        if (frame->data + frame->length > data + size) std::abort();
    }
    if (auto m = stun::Message::parse(data, size)) {
        (void)m->errorCode();
        (void)m->xorAddress(stun::attr::XorRelayedAddress);
        (void)m->checkIntegrity({1, 2, 3});
        const auto again = stun::Message::parse(data, size);
        if (!again || again->method() != m->method() || !(again->transaction() == m->transaction()))
            std::abort();
    }
    // A client with a channel waiting for an answer takes the bytes as the server's.
    static turn::Client client({{0x7F000001, 3478}, "1700000000:fuzz", "pw"},
                               [](const uint8_t*, size_t) { return true; });
    client.allocate(0);
    std::optional<turn::Client::Delivery> delivery;
    client.handle({0x7F000001, 3478}, data, size, 0, &delivery);
    if (delivery && delivery->length > 0xFFFF) std::abort();
    return 0;
}
