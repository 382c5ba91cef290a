/*
 * Answers STUN Binding requests so that a client learns the address its datagrams came from.
 * serveStun binds one non-blocking socket per port, checks each in turn, passes every datagram to
 * bindingAnswer, and returns how many answers went out.
 */
#include "nat/stun_responder.h"

#include <poll.h>

namespace nat {

std::vector<uint8_t> bindingAnswer(const uint8_t* request, size_t size, const udp::Address& from) {
    constexpr uint32_t Cookie = 0x2112A442;
    // A datagram shorter than the 20-byte header, not of type 0x0001, or without the cookie yields
    // an empty answer, and nothing is sent back.
    if (size < 20 || request[0] != 0x00 || request[1] != 0x01 ||
        (uint32_t(request[4]) << 24 | uint32_t(request[5]) << 16 | uint32_t(request[6]) << 8 | request[7]) !=
            Cookie)
        return {};
    std::vector<uint8_t> answer(32, 0);
    answer[0] = 0x01;
    answer[1] = 0x01;
    answer[3] = 12; // one attribute of 4 + 8 bytes
    // Bytes 4 to 19 are the cookie and transaction id, copied so the client can match the answer
    // to its request.
    for (int k = 4; k < 20; k++)
        answer[static_cast<size_t>(k)] = request[k];
    answer[20] = 0x00;
    answer[21] = 0x20; // XOR-MAPPED-ADDRESS
    answer[23] = 8;
    answer[25] = 1; // IPv4
    // Port 5000 (0x1388) XOR 0x2112 gives 0x329A.
    const uint16_t port = static_cast<uint16_t>(from.port() ^ (Cookie >> 16));
    const uint32_t host = from.host() ^ Cookie;
    answer[26] = static_cast<uint8_t>(port >> 8);
    answer[27] = static_cast<uint8_t>(port);
    for (int k = 0; k < 4; k++)
        answer[static_cast<size_t>(28 + k)] = static_cast<uint8_t>(host >> (24 - 8 * k));
    return answer;
}

std::string serveStun(const std::string& host, const std::vector<uint16_t>& ports,
                      std::chrono::milliseconds limit) {
    std::vector<udp::Socket> sockets;
    for (const uint16_t port : ports) {
        udp::Address local;
        if (!udp::Address::fromText(host, port, &local)) return "bad address " + host;
        udp::Socket socket;
        if (!socket.bind(local) || !socket.setNonBlocking(true))
            return "cannot bind " + local.toString() + ": " + socket.lastErrorText();
        sockets.push_back(std::move(socket));
    }
    int answered = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    // Each socket gets one receive attempt per pass, then poll with no descriptors sleeps 2 ms.
    while (std::chrono::steady_clock::now() < until) {
        for (udp::Socket& socket : sockets) {
            uint8_t buffer[548];
            udp::Address from;
            const int length = socket.receiveFrom(buffer, sizeof buffer, &from);
            if (length <= 0) continue;
            const std::vector<uint8_t> answer = bindingAnswer(buffer, static_cast<size_t>(length), from);
            if (!answer.empty() && socket.sendTo(answer.data(), answer.size(), from) > 0) answered++;
        }
        ::poll(nullptr, 0, 2);
    }
    return std::to_string(answered);
}

} // namespace nat
