// Hostile clients against a real lobby over loopback, one row each: bodies past the limit however
// they are framed, slot squatting, password guessing, requests that would make the lobby hash for
// nothing, connection hoarding and refusal floods. Every row ends with the lobby still answering.

#include "server/lobby_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using nlohmann::json;

namespace {
std::string response(const Answer& answer) {
    return answer.body.is_object() ? answer.body.value("response", std::string("<none>")) : "<not json>";
}

// A loopback connection from a chosen 127.x.y.z source, speaking raw bytes.
class Raw {
public:
    Raw(int port, const std::string& source = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Raw() { ::close(fd); }
    // Sends until done or the lobby stops reading; the bytes it took.
    size_t send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // Waits at most 2 s for room to write; when the lobby stops reading, the socket
            // buffers fill, poll times out and the short count tells the caller. MSG_NOSIGNAL
            // turns a write to a closed connection into an error instead of a SIGPIPE that would
            // end the test.
            pollfd waiting{fd, POLLOUT, 0};
            if (::poll(&waiting, 1, 2000) <= 0) break;
            const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<size_t>(wrote);
        }
        return sent;
    }
    // Everything the lobby sends until it closes or `ms` pass: status and JSON body of the first
    // answer (status 0 when none came).
    Answer receive(int ms = 5000) {
        std::string in;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{fd, POLLIN, 0};
            // The 50 ms poll keeps rechecking the deadline; a read of 0 means the lobby closed the
            // connection.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            in.append(buffer, static_cast<size_t>(got));
            // Stops once the header end and a Content-Length are seen and the bytes after the
            // blank line reach that length; stoul reads the digits after the 16-character
            // "Content-Length: " and stops at the CR. Without a Content-Length it reads until
            // close or the deadline.
            const size_t head = in.find("\r\n\r\n");
            const size_t length = in.find("Content-Length: ");
            if (head != std::string::npos && length != std::string::npos &&
                in.size() >= head + 4 + std::stoul(in.substr(length + 16)))
                break;
        }
        Answer answer;
        // Anything not starting with an HTTP/1.1 status line yields the default Answer; the three
        // characters after the 9-byte "HTTP/1.1 " are the status code.
        if (in.rfind("HTTP/1.1 ", 0) != 0) return answer;
        answer.status = std::stoi(in.substr(9, 3));
        const size_t head = in.find("\r\n\r\n");
        // Parsing with exceptions off gives a discarded value for bad JSON, so an unparsable body
        // never throws here.
        if (head != std::string::npos) answer.body = json::parse(in.substr(head + 4), nullptr, false);
        return answer;
    }

    int fd = -1;
    bool connected = false;
};

// Chunk sizes are hexadecimal: the 17-byte second chunk below is sent as "11".
std::string hex(size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

// extraHeaders must end in CRLF itself, since only the blank line is added after it.
std::string jsonRequest(const std::string& body, const std::string& extraHeaders = "") {
    return "POST / HTTP/1.1\r\nHost: lobby\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// A fighter text of exactly `bytes`, made of characters that a JSON request must escape, so the
// request carries twice its size.
std::string escapeHeavyFighter(size_t bytes) {
    const std::string head = R"({"moves":[")";
    const std::string tail = R"("]})";
    std::string quotes;
    // Fills the space between the 11-byte head and the 3-byte tail with two-character \" pairs;
    // for 16384 bytes that is 16370 / 2 = 8185 pairs, filling the space exactly.
    while (quotes.size() + 2 <= bytes - head.size() - tail.size())
        quotes += "\\\"";
    std::string text = head + quotes + tail;
    // Pads with x when the space is odd, so the size is always exactly `bytes`.
    text.insert(head.size(), bytes - text.size(), 'x');
    return text;
}

// One row: the flags the lobby starts with, and the attack run against it.
struct Hostile {
    const char* name;
    std::vector<std::string> flags;
    std::function<void(LobbyProcess&)> attack;
};
} // namespace

TEST(LobbyHostile, HostileRequestsAreRefusedAndTheLobbyStaysUp) {
    const std::vector<Hostile> table = {
        {"chunked body past the limit",
         {"--max-body", "4096"},
         [](LobbyProcess& lobby) {
             Raw raw(lobby.port());
             // Chunks of 0x400 = 1024 bytes, up to 4096 of them (4 MiB), against a 4096-byte body
             // limit; sending stops at the first chunk the lobby does not take whole, and sent
             // counts whole chunks only.
             raw.send("POST / HTTP/1.1\r\nHost: lobby\r\nTransfer-Encoding: chunked\r\n\r\n");
             const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
             size_t sent = 0;
             for (int i = 0; i < 4096; i++)
                 if (raw.send(chunk) < chunk.size())
                     break;
                 else
                     sent += chunk.size();
             const Answer answer = raw.receive();
             EXPECT_EQ(answer.status, 413);
             EXPECT_EQ(response(answer), "request too large");
             EXPECT_LT(sent, size_t(4) << 20) << "the lobby stops reading a body past its limit";
         }},
        {"chunked request within the limit",
         {},
         [](LobbyProcess& lobby) {
             Raw raw(lobby.port());
             const std::string body = R"({"reason":"list-room"})";
             // The body goes as a 5-byte chunk and a 17-byte chunk, closed by the zero-length
             // chunk, so the lobby has to join chunks before parsing.
             raw.send("POST / HTTP/1.1\r\nHost: lobby\r\nContent-Type: application/json\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n5\r\n" +
                      body.substr(0, 5) + "\r\n" + hex(body.size() - 5) + "\r\n" + body.substr(5) +
                      "\r\n0\r\n\r\n");
             EXPECT_EQ(response(raw.receive()), "OK");
         }},
        {"JSON join with a 16 KiB fighter, and past it",
         {},
         [](LobbyProcess& lobby) {
             const int code = createRoom(lobby.port(), 4);
             const std::string fighter = escapeHeavyFighter(16384);
             ASSERT_EQ(fighter.size(), 16384u);
             const std::string join = joinRequest(code, "", ":50001", fighter).dump();
             // Escaping doubles the fighter inside the request, yet the join is accepted, so the
             // 16384-byte fighter limit is measured on the decoded text.
             EXPECT_GT(join.size(), 32000u);
             const Answer joined = postJson(lobby.port(), join);
             EXPECT_EQ(response(joined), "OK");
             const Answer status = postJson(lobby.port(), statusRequest(code, ":50001").dump());
             EXPECT_EQ(status.body["player_data"][0]["config"], fighter);
             // One byte past 16384 breaks the fighter rule and gets 400, while 60000 spaces exceed
             // the request size first and get 413.
             const Answer over =
                 postJson(lobby.port(), joinRequest(code, "", ":50002", fighter + " ").dump());
             EXPECT_EQ(over.status, 400);
             EXPECT_EQ(response(over), "bad config: a fighter is a JSON object text of at most 16384 bytes");
             const Answer huge =
                 postJson(lobby.port(), joinRequest(code, "", ":50002", std::string(60000, ' ')).dump());
             EXPECT_EQ(huge.status, 413);
             EXPECT_EQ(response(huge), "request too large");
             // Form-style text instead of a JSON object is refused as malformed.
             EXPECT_EQ(response(postJson(lobby.port(), "data=" + listRequest().dump())),
                       "malformed request: the body must be a JSON object");
         }},
        {"one address squatting the slots of a room",
         {"--slots-per-address", "1", "--trust-proxy", "127.0.0.1"},
         [](LobbyProcess& lobby) {
             const int code = createRoom(lobby.port(), 4);
             EXPECT_EQ(response(post(lobby.port(), joinRequest(code, "", ":50001"), "203.0.113.1")), "OK");
             const Answer second = post(lobby.port(), joinRequest(code, "", ":50002"), "203.0.113.1");
             EXPECT_EQ(second.status, 409);
             EXPECT_EQ(response(second), "this address already holds a slot in this room");
             EXPECT_EQ(response(post(lobby.port(), joinRequest(code, "", ":50001"), "203.0.113.1")), "OK")
                 << "the member joining again is the same member";
             // A second address still gets a slot, and the room then counts two players.
             EXPECT_EQ(response(post(lobby.port(), joinRequest(code, "", ":50002"), "203.0.113.2")), "OK");
             EXPECT_EQ(post(lobby.port(), statusRequest(code, ":50002"), "203.0.113.2").body["player_count"],
                       2);
         }},
        {"password guessing spends the room's budget",
         {"--password-tries", "3", "--password-lock-s", "2"},
         [](LobbyProcess& lobby) {
             // Three wrong guesses spend the three tries and lock joins for 2 s even with the
             // right password, while a member's status request still gets OK; after 2.1 s the
             // right password joins.
             const int code = createRoom(lobby.port(), 4, "right");
             EXPECT_EQ(response(post(lobby.port(), joinRequest(code, "right", ":50001"))), "OK");
             for (const char* guess : {"a", "b", "c"})
                 EXPECT_EQ(response(post(lobby.port(), joinRequest(code, guess, ":50002"))),
                           "wrong password");
             const Answer locked = post(lobby.port(), joinRequest(code, "right", ":50002"));
             EXPECT_EQ(locked.status, 429);
             EXPECT_EQ(response(locked),
                       "too many wrong passwords for this room, it takes no joins for a while");
             EXPECT_EQ(locked.retryAfter, "2");
             EXPECT_EQ(response(post(lobby.port(), statusRequest(code, ":50001"))), "OK")
                 << "its members go on polling";
             std::this_thread::sleep_for(std::chrono::milliseconds(2100));
             EXPECT_EQ(response(post(lobby.port(), joinRequest(code, "right", ":50002"))), "OK");
         }},
        // A hash of this many rounds would outlast the client's 10 s wait by far.
        {"creates refused for room limits never hash",
         {"--password-iterations", "2000000000", "--max-rooms-per-address", "1", "--max-rooms", "2",
          "--trust-proxy", "127.0.0.1"},
         [](LobbyProcess& lobby) {
             // Only the first create has no password; the refused ones carry one, so their prompt
             // answers show the room limits are checked before the 2e9-round hash.
             EXPECT_EQ(response(post(lobby.port(), createRequest(2, ""), "203.0.113.1")), "OK");
             const Answer perAddress = post(lobby.port(), createRequest(2, "secret"), "203.0.113.1");
             EXPECT_EQ(perAddress.status, 403);
             EXPECT_EQ(response(perAddress), "too many rooms from this address");
             EXPECT_EQ(response(post(lobby.port(), createRequest(2, ""), "203.0.113.2")), "OK");
             // Two rooms already exist from two addresses, so a third address meets the lobby-wide
             // limit of 2 instead.
             const Answer total = post(lobby.port(), createRequest(2, "secret"), "203.0.113.3");
             EXPECT_EQ(total.status, 503);
             EXPECT_EQ(response(total), "too many rooms on this lobby, try again later");
         }},
        {"many connections from one address",
         {"--max-connections-per-address", "8"},
         [](LobbyProcess& lobby) {
             std::vector<std::unique_ptr<Raw>> held;
             for (int i = 0; i < 8; i++)
                 held.push_back(std::make_unique<Raw>(lobby.port(), "127.0.0.2"));
             // Accepted connections are counted by the lobby, not by connect(): wait until it holds them.
             Raw extra(lobby.port(), "127.0.0.2");
             const Answer refused = extra.receive();
             EXPECT_EQ(refused.status, 503);
             EXPECT_EQ(response(refused), "too many connections from this address");
             Raw other(lobby.port(), "127.0.0.3");
             other.send(jsonRequest(listRequest().dump()));
             EXPECT_EQ(response(other.receive()), "OK") << "another address is served";
             // Clearing the vector closes the eight sockets; the lobby may notice late, so the
             // same address is retried up to 50 times, 100 ms apart.
             held.clear();
             bool served = false;
             for (int attempt = 0; attempt < 50 && !served; attempt++) {
                 Raw again(lobby.port(), "127.0.0.2");
                 again.send(jsonRequest(listRequest().dump()));
                 served = response(again.receive()) == "OK";
                 if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
             }
             EXPECT_TRUE(served) << "the address is served again once its connections closed";
         }},
        {"a flood of refusals is one log line",
         {"--rate", "1", "--burst", "1", "--refusal-log-ms", "600000"},
         [](LobbyProcess& lobby) {
             // With a rate of 1 and a burst of 1 most of the 100 requests are refused; with
             // --refusal-log-ms at 600000 one refusal line for the source is expected. stop() ends
             // the lobby so its full output can be read.
             for (int i = 0; i < 100; i++)
                 post(lobby.port(), listRequest());
             ASSERT_TRUE(lobby.stop());
             const std::string output = lobby.output();
             size_t lines = 0;
             for (size_t at = output.find("refused 127.0.0.1 "); at != std::string::npos;
                  at = output.find("refused 127.0.0.1 ", at + 1))
                 lines++;
             EXPECT_EQ(lines, 1u) << output;
             EXPECT_NE(output.find("-: too many requests, retry later ("), std::string::npos) << output;
         }},
    };
    // Each row gets its own lobby process and SCOPED_TRACE names the row in failures; a row that
    // stopped the lobby skips the final check, every other row must still answer a list request
    // with OK.
    for (const Hostile& hostile : table) {
        SCOPED_TRACE(hostile.name);
        LobbyProcess lobby(hostile.flags);
        ASSERT_GT(lobby.port(), 0);
        hostile.attack(lobby);
        if (lobby.running()) {
            EXPECT_EQ(response(post(lobby.port(), listRequest())), "OK") << lobby.output();
        }
    }
}
