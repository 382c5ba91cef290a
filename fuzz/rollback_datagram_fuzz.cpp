// Random and mutated datagrams into the rollback session's reader, and into a running session
// from one of its own peers' addresses: nothing may crash, read out of bounds or be believed
// beyond what the checks allow. A datagram the reader accepts must write back and read again the
// same.
//
// Input: byte 0 picks the player count (2 to 4) and the input size (1 to 8); the rest is cut
// into datagrams, each preceded by its length byte.

#include "net/rollback/protocol.h"
#include "net/rollback/rollback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {
// Datagrams waiting for the session, with the port of the peer they come from.
struct Inbox {
    std::deque<std::pair<unsigned short, std::vector<uint8_t>>> datagrams;
    uint32_t now = 0;
};

// Every peer answers the handshake at once (with this magic), so the session gets to run and the
// fuzzed datagrams reach inputs, acks, drops and rollbacks.
constexpr uint8_t PeerMagic[4] = {4, 3, 2, 1};

uint8_t state[16];

GGPOTransport transportFor(Inbox& inbox) {
    GGPOTransport t{};
    t.context = &inbox;
    t.send_to = [](void* c, const void* data, int length, unsigned int, unsigned short port) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (length == 12 && bytes[3] == static_cast<uint8_t>(rollback::Kind::SyncRequest)) {
            std::vector<uint8_t> reply(bytes, bytes + length);
            reply[3] = static_cast<uint8_t>(rollback::Kind::SyncReply);
            std::memcpy(&reply[4], PeerMagic, 4);
            static_cast<Inbox*>(c)->datagrams.emplace_front(port, std::move(reply));
        }
        return length;
    };
    t.receive_from = [](void* c, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
        auto* in = static_cast<Inbox*>(c);
        if (in->datagrams.empty()) return 0;
        const std::vector<uint8_t>& d = in->datagrams.front().second;
        const int length = std::min(capacity, static_cast<int>(d.size()));
        std::memcpy(buffer, d.data(), static_cast<size_t>(length));
        *ip = 0x7F000001;
        *port = in->datagrams.front().first;
        in->datagrams.pop_front();
        return length;
    };
    t.now_ms = [](void* c) { return static_cast<Inbox*>(c)->now += 5; };
    return t;
}

void checkRoundTrip(const uint8_t* data, int length, int players, int inputSize) {
    rollback::Message message;
    if (!rollback::decode(data, length, players, inputSize, &message)) return;
    uint8_t again[rollback::MaxDatagram];
    const int written = rollback::encode(message, players, inputSize, again, sizeof again);
    if (written <= 0) __builtin_trap();
    rollback::Message back;
    if (!rollback::decode(again, written, players, inputSize, &back)) __builtin_trap();
    if (back.kind != message.kind || back.magic != message.magic) __builtin_trap();
    if (message.kind == rollback::Kind::Input &&
        (back.input.count != message.input.count || back.input.startFrame != message.input.startFrame ||
         std::memcmp(back.input.inputs, message.input.inputs,
                     sizeof back.input.inputs[0] * back.input.count)))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int players = 2 + data[0] % 3;
    const int inputSize = 1 + (data[0] >> 2) % 8;
    Inbox inbox;
    for (size_t at = 1; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* datagram = data + at + 1;
        checkRoundTrip(datagram, static_cast<int>(length), players, inputSize);
        inbox.datagrams.emplace_back(7001, std::vector<uint8_t>(datagram, datagram + length));
        at += 1 + length;
    }

    GGPOSessionCallbacks cb{};
    cb.save_game_state = [](unsigned char** buffer, int* length, int* checksum, int) {
        *buffer = new unsigned char[sizeof state];
        std::memcpy(*buffer, state, sizeof state);
        *length = sizeof state;
        *checksum = 0;
        return true;
    };
    cb.load_game_state = [](unsigned char* buffer, int) {
        std::memcpy(state, buffer, sizeof state);
        return true;
    };
    cb.free_buffer = [](void* buffer) { delete[] static_cast<unsigned char*>(buffer); };
    static GGPOSession* current = nullptr;
    cb.advance_frame = [](int) {
        uint8_t inputs[4 * 8] = {};
        ggpo_synchronize_input(current, inputs, sizeof inputs, nullptr);
        state[0] ^= inputs[0];
        ggpo_advance_frame(current);
        return true;
    };
    const GGPOTransport transport = transportFor(inbox);
    if (ggpo_start_session_with_transport(&current, &cb, "fuzz", players, inputSize, &transport) != GGPO_OK)
        return 0;
    ggpo_set_disconnect_timeout(current, 3000);
    for (int j = 0; j < players; j++) {
        GGPOPlayer p{};
        p.size = sizeof p;
        p.player_num = j + 1;
        p.type = j == 0 ? GGPO_PLAYERTYPE_LOCAL : GGPO_PLAYERTYPE_REMOTE;
        std::strcpy(p.u.remote.ip_address, "127.0.0.1");
        p.u.remote.port = static_cast<unsigned short>(7000 + j);
        GGPOPlayerHandle h;
        ggpo_add_player(current, &p, &h);
    }
    // Every fuzzed datagram comes from player 2's address; idle and play between them.
    uint8_t input[8] = {1};
    for (int round = 0; round < 4096 && !inbox.datagrams.empty(); round++) {
        ggpo_idle(current, 0);
        if (ggpo_add_local_input(current, 1, input, inputSize) == GGPO_OK) {
            uint8_t inputs[4 * 8];
            ggpo_synchronize_input(current, inputs, sizeof inputs, nullptr);
            ggpo_advance_frame(current);
        }
    }
    ggpo_close_session(current);
    return 0;
}
