// Every limit of the lobby refuses with a clear answer and leaves the server running; random and
// malformed bodies never bring it down.

#include "server/lobby_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using nlohmann::json;

namespace {
std::string response(const Answer& answer) {
    return answer.body.is_object() ? answer.body.value("response", std::string("<none>")) : "<not json>";
}

// One row of the malformed-request table: a label that is streamed into every failed expectation,
// the exact raw body to post, and the HTTP status and response text the lobby must answer with.
struct Refusal {
    const char* name;
    std::string body;
    int status;
    std::string text;
};

// Builds the same "data=" plus compact JSON body that post sends, but as a string. A table row can
// then hold it and have it sent unchanged through postRaw.
std::string data(const json& request) {
    return "data=" + request.dump();
}

// A raw loopback connection, for clients that misbehave below HTTP.
class RawConnection {
public:
    // Opens a plain TCP socket to the lobby on the loopback address. A failed connect only records
    // a non-fatal failure, so the object still exists and later sends on it return false.
    explicit RawConnection(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "connect";
    }
    // Closing the socket is how the server sees this client go away.
    ~RawConnection() { ::close(fd); }
    // MSG_NOSIGNAL stops a send on a connection the server has already closed from raising SIGPIPE
    // and ending the whole test binary. The result is true only when at least one byte was
    // accepted.
    bool send(const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }
    // True when the server closed the connection within `ms`.
    bool closedWithin(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[4096];
        // Polls in 50 ms steps until the deadline. Bytes the server sends are read and thrown
        // away, and only a recv of 0 (orderly close) or an error counts as closed. A server that
        // answers but keeps the socket open therefore gives false.
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 50) > 0) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) return true;
            }
        }
        return false;
    }

    // Stays -1 until the constructor's socket() call sets it.
    int fd = -1;
};
} // namespace

// A 16-byte password limit and a 300-byte fighter limit put the "long password" row (17 bytes) and
// the "fighter too big" row just past each limit.
TEST(LobbyLimits, MalformedRequestsAreRefusedWithAReason) {
    LobbyProcess lobby({"--max-password", "16", "--max-fighter", "300"});
    const int port = lobby.port();
    const int code = createRoom(port);
    // The 11-byte {"moves":[" prefix, 400 x's and the 3-byte "]} suffix make 414 bytes, well over
    // the 300 set by --max-fighter.
    const std::string bigFighter = R"({"moves":[")" + std::string(400, 'x') + R"("]})";
    // The rows cover, in order: the envelope (encoding, prefix, JSON shape, nesting), the reason,
    // and then each field of create, status and join. "deep" nests 50 arrays in one object, "code
    // too big" sends 2^40, which no int can hold, and "slot" asks for slot 4 of the default
    // two-player room. "fighter deep" is short, well-formed JSON, so only its nesting can be what
    // is refused.
    const std::vector<Refusal> cases = {
        {"form-encoded", "data=%7B%22reason%22%3A%22list-room%22%7D", 400,
         "malformed request: the body must be data= and a JSON object"},
        {"no prefix", R"({"reason":"list-room"})", 400,
         "malformed request: the body must be data= and a JSON object"},
        {"array", R"(data=["list-room"])", 400,
         "malformed request: the body must be data= and a JSON object"},
        {"truncated", R"(data={"reason":"list-ro)", 400,
         "malformed request: the body must be data= and a JSON object"},
        {"deep", "data={\"a\":" + std::string(50, '[') + std::string(50, ']') + "}", 400,
         "malformed request: nested too deeply"},
        {"no reason", R"(data={"code":1})", 400, "malformed request: no reason"},
        {"unknown reason", R"(data={"reason":"drop-tables"})", 400, "unknown reason"},
        {"three players", data(createRequest(3, "")), 400, "bad player_max: rooms hold 2 or 4 players"},
        {"size as text", data({{"reason", "create-room"}, {"player_max", "2"}}), 400,
         "bad player_max: rooms hold 2 or 4 players"},
        {"long password", data(createRequest(2, std::string(17, 'p'))), 400, "password too long"},
        {"password kind", data({{"reason", "create-room"}, {"player_max", 2}, {"password", 5}}), 400,
         "bad password"},
        {"code as text", data({{"reason", "status-room"}, {"code", "1"}, {"remote", ":50001"}}), 400,
         "bad code"},
        {"code too big", data({{"reason", "status-room"}, {"code", 1LL << 40}, {"remote", ":50001"}}), 400,
         "bad code"},
        {"slot", data(joinRequest(code, "", ":50001", "{}", 4)), 400, "bad slot"},
        {"fighter too big", data(joinRequest(code, "", ":50001", bigFighter)), 400,
         "bad config: a fighter is a JSON object text of at most 300 bytes"},
        {"fighter not json", data(joinRequest(code, "", ":50001", "{moves")), 400,
         "bad config: a fighter is a JSON object text of at most 300 bytes"},
        {"fighter not object", data(joinRequest(code, "", ":50001", "[1,2]")), 400,
         "bad config: a fighter is a JSON object text of at most 300 bytes"},
        {"fighter deep", data(joinRequest(code, "", ":50001", R"({"a":[[[[1]]]]})")), 400,
         "bad config: a fighter is a JSON object text of at most 300 bytes"},
    };
    // All rows go to one server, so each refusal must also leave it able to answer the next row.
    for (const Refusal& refusal : cases) {
        const Answer answer = postRaw(port, refusal.body);
        EXPECT_EQ(answer.status, refusal.status) << refusal.name;
        EXPECT_EQ(response(answer), refusal.text) << refusal.name;
    }
    // None of them joined anybody.
    EXPECT_EQ(response(post(port, statusRequest(code, ":50001"))), "not a member of this room");
}

// Every bad remote is sent as a join, a leave and a status, and all three must get the same
// refusal. The list covers missing parts, wrong octet counts, octets and ports out of range, other
// number formats, stray spaces, a leading zero and IPv6 forms.
TEST(LobbyLimits, MalformedAddressesAreRefused) {
    LobbyProcess lobby;
    const int port = lobby.port();
    const int code = createRoom(port);
    for (const char* remote :
         {"", "50001", "1.2.3.4", "1.2.3:50001", "1.2.3.4.5:50001", "256.1.1.1:50001", "1.2.3.4:0",
          "1.2.3.4:65536", "1.2.3.4:-1", "1.2.3.4:5e4", "a.b.c.d:50001", " 1.2.3.4:50001", "1.2.3.4:50001 ",
          "01.2.3.4:50001", "::1:50001", "[::1]:50001"}) {
        for (const json& request :
             {joinRequest(code, "", remote), leaveRequest(code, remote), statusRequest(code, remote)}) {
            const Answer answer = post(port, request);
            EXPECT_EQ(answer.status, 400) << remote;
            EXPECT_EQ(response(answer), "bad remote: expected four octets, a colon and a port") << remote;
        }
    }
    // An empty address part is what a game sends when its public-address lookup failed.
    EXPECT_EQ(response(post(port, joinRequest(code, "", ":65535"))), "OK");
}

TEST(LobbyLimits, OversizedBodyIsRefused) {
    LobbyProcess lobby;
    // A 50,000-byte fighter wrapped in a join gives a body far larger than the lobby accepts. The
    // list request afterwards checks that the server still answers after refusing it.
    const std::string body =
        data(joinRequest(1, "", ":50001", R"({"moves":[")" + std::string(50000, 'x') + R"("]})"));
    const Answer answer = postRaw(lobby.port(), body);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(response(answer), "request too large");
    EXPECT_EQ(response(post(lobby.port(), listRequest())), "OK");
}

TEST(LobbyLimits, FloodFromOneAddressGetsRetryAfter) {
    // --trust-proxy makes the X-Forwarded-For header name the client, so all twelve loopback posts
    // count as one outside address. With a burst of 5, the other 7 are refused unless tokens
    // refill during the loop; expecting at least 5 refusals leaves room for a couple of refills at
    // 2 a second.
    LobbyProcess lobby({"--rate", "2", "--burst", "5", "--trust-proxy", "127.0.0.1"});
    int refused = 0;
    Answer last;
    for (int i = 0; i < 12; i++) {
        const Answer answer = post(lobby.port(), listRequest(), "203.0.113.1");
        if (answer.status == 429) {
            refused++;
            // Keeps the last refused answer so its text and Retry-After header can be checked.
            last = answer;
        }
    }
    EXPECT_GE(refused, 5);
    EXPECT_EQ(response(last), "too many requests, retry later");
    EXPECT_EQ(last.retryAfter, "1");
    // Another address is not held up by the flood.
    EXPECT_EQ(post(lobby.port(), listRequest(), "203.0.113.2").status, 200);
    // At 2 tokens a second, 1.1 s refills at least two tokens, so the flooded address is served
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(post(lobby.port(), listRequest(), "203.0.113.1").status, 200) << "the bucket refills";
}

TEST(LobbyLimits, RoomCountsAreCapped) {
    // Limits are three rooms in all and two per address. The first address makes two rooms, and
    // its third gets 403. A second address brings the total to three, so a third address gets 503
    // from the lobby-wide cap although it has made no room.
    LobbyProcess lobby({"--max-rooms", "3", "--max-rooms-per-address", "2", "--trust-proxy", "127.0.0.1"});
    const int port = lobby.port();
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(response(post(port, createRequest(2, ""), "203.0.113.1")), "OK");
    const Answer perAddress = post(port, createRequest(2, ""), "203.0.113.1");
    EXPECT_EQ(perAddress.status, 403);
    EXPECT_EQ(response(perAddress), "too many rooms from this address");
    EXPECT_EQ(response(post(port, createRequest(2, ""), "203.0.113.2")), "OK");
    const Answer total = post(port, createRequest(2, ""), "203.0.113.3");
    EXPECT_EQ(total.status, 503);
    EXPECT_EQ(response(total), "too many rooms on this lobby, try again later");
}

TEST(LobbyLimits, SlowAndIdleConnectionsAreClosed) {
    // The whole request must arrive within 1.5 s, while the read time-out is 3 s and keep-alive is
    // 1 s. Housekeeping and the refusal log run every 200 ms, so the cut and its log line show up
    // quickly.
    LobbyProcess lobby({"--request-deadline-ms", "1500", "--keep-alive-s", "1", "--read-timeout-ms", "3000",
                        "--housekeeping-ms", "200", "--refusal-log-ms", "200"});
    // A request trickled a byte at a time, each within the read time-out, is cut at the deadline.
    RawConnection slow(lobby.port());
    // The header promises 20 body bytes but only the 7 of "data={}" follow, so the request can
    // never complete. Each byte is followed by at most 300 ms of waiting, far under the 3 s read
    // time-out, so only the 1.5 s request deadline can close the connection.
    const std::string request = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\ndata={}";
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // Stops trickling at the first close, so the measured time ends at the cut.
    for (size_t i = 0; i < request.size() && !closed; i++) {
        slow.send(request.substr(i, 1));
        closed = slow.closedWithin(300);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(closed);
    // Trickled to its end the request would take over 20 s; a loaded machine may be late to cut it.
    EXPECT_LT(seconds, 8.0);
    // The line is written just after the cut, so a busy machine may show it a little later.
    const auto logged = [&lobby] {
        // Both the refusal line naming the loopback client and the slow-connection reason must
        // appear. The loop below polls for them for up to 5 s (100 × 50 ms).
        const std::string output = lobby.output();
        return output.find("refused 127.0.0.1 ") != std::string::npos &&
               output.find("closed slow connection") != std::string::npos;
    };
    for (int waited = 0; waited < 100 && !logged(); waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(logged()) << lobby.output();

    // A connection that sends nothing after its request is closed after the keep-alive time.
    RawConnection idle(lobby.port());
    idle.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 28\r\n\r\ndata={\"reason\":\"list-room\"}");
    // Six seconds leaves a wide margin over the 1 s keep-alive and the 200 ms housekeeping step.
    EXPECT_TRUE(idle.closedWithin(6000));
    EXPECT_EQ(response(post(lobby.port(), listRequest())), "OK");
}

// Random and mangled bodies, sent as fast as one client can: the server answers each with a JSON
// refusal or acceptance and is still up at the end (the sanitizer build aborts on any fault).
TEST(LobbyLimits, FuzzedBodiesNeverBringItDown) {
    LobbyProcess lobby({"--rate", "0"});
    const int port = lobby.port();
    // A four-player room whose code the seeds use, so lightly mutated joins, leaves and statuses
    // still reach a real room.
    const int code = createRoom(port, 4);
    // One valid body for each reason. Every fuzzed body starts from one of these, so most inputs
    // stay close to what the parser accepts.
    const std::vector<std::string> seeds = {
        data(createRequest(2, "pw")),
        data(joinRequest(code, "", ":50001", R"({"clothes":[{"name":"skin","r":1}],"moves":["a"]})")),
        data(leaveRequest(code, ":50001")),
        data(statusRequest(code, ":50001")),
        data(listRequest()),
    };
    // JSON punctuation, digits and letters, plus the letters of the envelope and field names, then
    // a NUL and three high bytes. The explicit length 4 is needed because the NUL would end the
    // C-string constructor early.
    const std::string alphabet =
        std::string("{}[]\":,\\0123456789-+.eEtrufalsn data=reasoncode") + std::string("\0\xff\xc3\xa9", 4);
    // A fixed seed makes every run send the same bodies, so a failure can be repeated.
    std::mt19937 random(20261213);
    int tried = 0;
    int answered = 0;
    // One keep-alive client sends the requests back to back over a reused connection, as fast as
    // one client can.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (; tried < 5000; tried++) {
        std::string body = seeds[random() % seeds.size()];
        // Each body gets 1 to 6 edits.
        const int edits = 1 + static_cast<int>(random() % 6);
        // Stops editing once erasures have emptied the body, since random() % body.size() would
        // then divide by zero.
        for (int e = 0; e < edits && !body.empty(); e++) {
            const size_t at = random() % body.size();
            // Four kinds of edit: replace a byte, insert a byte, erase 1 to 8 bytes (erase stops
            // at the end of the string), or copy a slice of up to 63 bytes from a random point in.
            switch (random() % 4) {
            case 0:
                body[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                body.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            case 2:
                body.erase(at, 1 + random() % 8);
                break;
            default:
                body.insert(at, body.substr(random() % body.size(), random() % 64));
            }
        }
        // One body in ten is replaced by up to 255 fully random bytes, which may be none at all.
        if (random() % 10 == 0) {
            body.resize(random() % 256);
            for (char& c : body)
                c = static_cast<char>(random());
        }
        auto result = client.Post("/", body, "application/x-www-form-urlencoded");
        // A post with no HTTP answer is skipped but still counted in tried, so answered falls
        // short and the check after the loop fails.
        if (!result) continue;
        // Parsing without exceptions gives a discarded value on bad JSON, which is not an object
        // and so is not counted.
        const json answer = json::parse(result->body, nullptr, false);
        if (answer.is_object() && answer.contains("response")) answered++;
    }
    std::printf("fuzz: %d requests tried, %d answered with a JSON response\n", tried, answered);
    // Every post must have had a JSON object with a response field, whether a refusal or an
    // acceptance.
    EXPECT_EQ(answered, tried);
    EXPECT_TRUE(lobby.running());
    EXPECT_EQ(response(post(port, listRequest())), "OK");
}
