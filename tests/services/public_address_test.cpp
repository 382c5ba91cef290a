/*
 * Checks the public-address lookup against local servers on loopback: a thread that answers one
 * HTTP request with canned pieces, a listener that never answers, and an openssl TLS server. A
 * value comes back only when a 200 answer's body is a lone dotted IPv4 address. Other schemes
 * never connect, a silent server is cut off by the total timeout, and certificates and host names
 * are verified. Further tests cover how the service URL setting is read and confirm that building
 * SaveManager asks nothing. OneShotHttpServer's records may be read only after finish() joins its
 * thread.
 */
#include "services/public_address.h"

#include "services/save.h"

#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so openssl inherits the test's environment, including PATH.
extern char** environ;

namespace {
// A loopback socket listening on a free port.
class Listener {
public:
    // The zeroed address has port 0, so bind lets the kernel choose a free port, and getsockname
    // reads it back into port.
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
    }

    int fd = -1;
    int port = 0;
};

// Serves one HTTP request on a thread with a canned response written in pieces, so the client
// receives the body in several chunks. Gives up after `waitMs` without a client.
class OneShotHttpServer {
public:
    // The thread starts here and takes the pieces by move; the member order keeps listener,
    // request and connected built before it runs.
    explicit OneShotHttpServer(std::vector<std::string> pieces, int waitMs = 2000)
        : thread([this, pieces = std::move(pieces), waitMs] { serve(pieces, waitMs); }) {}
    // Joining here keeps the thread from outliving the members it writes.
    ~OneShotHttpServer() { finish(); }

    // Waits for the server to be done; only then are its records safe to read.
    void finish() {
        if (thread.joinable()) thread.join();
    }

    Listener listener;
    std::string request;
    bool connected = false;

private:
    void serve(const std::vector<std::string>& pieces, int waitMs) {
        pollfd waiting{listener.fd, POLLIN, 0};
        // With no client within waitMs it returns untouched, leaving connected false; the scheme
        // test relies on this.
        if (::poll(&waiting, 1, waitMs) <= 0) return;
        const int client = ::accept(listener.fd, nullptr, nullptr);
        if (client < 0) return;
        connected = true;
        char buffer[1024];
        // Reads only up to the end of the headers; the client sends a GET with no body.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        // The 20 ms pause makes each piece arrive as its own read. MSG_NOSIGNAL turns a write to a
        // client that has already closed into an error instead of a SIGPIPE.
        for (const std::string& piece : pieces) {
            ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(client);
    }

    std::thread thread; // last: it starts once the members above exist
};

// Short timeouts keep a failing case from stalling the loop.
AddressRequest requestFor(const std::string& url) {
    AddressRequest request;
    request.url = url;
    request.connectTimeoutMs = 1000;
    request.totalTimeoutMs = 2000;
    return request;
}

// The exact Content-Length and Connection: close give the client both ways of finding the body's
// end.
std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(PublicAddressTest, TakesOnlyAShortDottedIpv4AddressFromTheAnswer) {
    struct Case {
        std::vector<std::string> response;
        std::string expected;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string page = "<!DOCTYPE html><html><body>Your IP is 203.0.113.7</body></html>";
    // The first case splits the address across chunk boundaries. The oversized chunk is 0x19000 =
    // 102400 bytes of digits, and the 104857600 declared length is far longer than the 7 bytes
    // actually sent.
    const std::vector<Case> cases = {
        {{chunked, "4\r\n203.\r\n", "5\r\n0.113\r\n", "3\r\n.7\n\r\n", "0\r\n\r\n"}, "203.0.113.7"},
        {{ok("203.0.113.7\r\n")}, "203.0.113.7"},
        {{ok(" \t198.51.100.255 \n")}, "198.51.100.255"},
        {{ok(" 2001:db8::1 \r\n\r\n")}, ""},
        {{ok(page)}, ""},
        {{ok("203.0.113.7\r\nX")}, ""},
        // Far more than an address, with and without a declared length.
        {{"HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\nConnection: close\r\n\r\n", "1.2.3.4"}, ""},
        {{chunked, "19000\r\n" + std::string(0x19000, '7') + "\r\n", "0\r\n\r\n"}, ""},
        // An error page, even one holding an address, is not an address.
        {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found"}, ""},
        {{"HTTP/1.1 503 Busy\r\nContent-Length: 8\r\nConnection: close\r\n\r\n10.0.0.1"}, ""},
    };
    for (const Case& c : cases) {
        OneShotHttpServer server(c.response);
        EXPECT_EQ(fetchPublicAddress(requestFor(server.listener.url())), c.expected)
            << c.response.back().substr(0, 80);
        server.finish();
        // Using rfind with position 0 tests a prefix: the request must start with this request
        // line.
        EXPECT_EQ(server.request.rfind("GET / HTTP/1.1\r\n", 0), 0u) << server.request;
    }
}

TEST(PublicAddressTest, Ipv4AddressesAreFourDecimalNumbersUpTo255) {
    using namespace std::string_literals;
    // The last case uses a std::string literal so the embedded NUL stays inside the text rather
    // than ending it.
    const std::pair<std::string, std::string> cases[] = {
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"\r\n10.1.2.3\r\n", "10.1.2.3"},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"01.2.3.4", ""},
        {"1..2.3", ""},
        {"1.2.3.4.", ""},
        {"1.2.3.-4", ""},
        {"1.2.3.4 5", ""},
        {"1234.1.1.1", ""},
        {"", ""},
        {"a.b.c.d", ""},
        {"1.2.3.4\0"s, ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseIpv4Address(text), expected) << text;
}

TEST(PublicAddressTest, OnlyHttpSchemesOpenAConnection) {
    for (const char* scheme : {"gopher", "dict"}) {
        // The 500 ms wait bounds each scheme; connected staying false shows no connection was
        // opened.
        OneShotHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n1.2"}, 500);
        EXPECT_EQ(fetchPublicAddress(requestFor(server.listener.url(scheme))), "");
        server.finish();
        EXPECT_FALSE(server.connected) << scheme;
    }
    EXPECT_EQ(fetchPublicAddress(requestFor("file:///etc/hostname")), "");
}

TEST(PublicAddressTest, ASilentServerCannotHoldTheRequest) {
    // The kernel completes the handshake on the backlog, but nothing ever answers.
    Listener silent;
    AddressRequest request = requestFor(silent.url());
    // The silent listener accepts the handshake from its backlog, so only the total timeout can
    // end the request; 4 s leaves a wide margin over 300 ms.
    request.totalTimeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchPublicAddress(request), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Runs a command and returns its exit status.
int run(const std::vector<std::string>& arguments, pid_t* background = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Used to poll until s_server is listening, since spawning returns before the port is open.
bool canConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

TEST(PublicAddressTest, VerifiesTheCertificateAndTheHostName) {
    StoreWorkDir workDir;
    // A self-signed certificate for 127.0.0.1 only.
    ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"}),
              0);
    // The probe takes a free port and releases it at the end of the block, so s_server can bind
    // that number.
    int port = 0;
    {
        Listener probe;
        port = probe.port;
    }
    // Served whole, headers included, for GET /ip.
    writeTextFile("ip", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n203.0.113.9\n");
    pid_t server = 0;
    ASSERT_EQ(run({"openssl", "s_server", "-quiet", "-HTTP", "-accept", "127.0.0.1:" + std::to_string(port),
                   "-cert", "cert.pem", "-key", "key.pem"},
                  &server),
              0);
    // Waits up to 100 × 50 ms = 5 s for the server to accept connections.
    for (int i = 0; i < 100 && !canConnect(port); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/ip";
    AddressRequest trusted = requestFor(url);
    // Trusting the self-signed certificate itself is what lets the first fetch succeed.
    trusted.caFile = (workDir.root() / "cert.pem").string();
    AddressRequest wrongHost = trusted;
    wrongHost.url = "https://localhost:" + std::to_string(port) + "/ip";

    // The server answers a client that trusts it; the same server is refused by default, and
    // a trusted certificate does not vouch for another host name.
    EXPECT_EQ(fetchPublicAddress(trusted), "203.0.113.9");
    // Without caFile the default trust store does not hold the self-signed certificate.
    EXPECT_EQ(fetchPublicAddress(requestFor(url)), "");
    EXPECT_EQ(fetchPublicAddress(wrongHost), "");

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

TEST(PublicAddressTest, ServiceUrlComesFromTheFirstLineOfTheSetting) {
    StoreWorkDir workDir;
    struct Case {
        const char* content; // null: no file
        std::string expected;
    };
    // The default comes from a default-constructed AddressRequest.
    const std::string fallback = AddressRequest{}.url;
    // Only a missing file means the default; an empty first line turns the look-up off.
    for (const Case& c : {Case{nullptr, fallback}, Case{"", ""}, Case{"\nhttps://x/", ""}, Case{"\r\n", ""},
                          Case{"https://a.example/\n", "https://a.example/"},
                          Case{"https://b.example/ip\r\nhttps://c/", "https://b.example/ip"}}) {
        // Removing the file first makes the nullptr case a true missing file.
        std::filesystem::remove("setting");
        if (c.content) writeTextFile("setting", c.content);
        EXPECT_EQ(readAddressServiceUrl("setting"), c.expected) << (c.content ? c.content : "(missing)");
    }
    EXPECT_EQ(fallback, "https://api.ipify.org");
}

// Starting the game asks no service anything: the lobby reads only the port of an address.
TEST(PublicAddressTest, TheStoreAsksNothingAtStart) {
    StoreWorkDir workDir;
    // The 300 ms wait is how long the server listens; finish() waits it out, so connected is final
    // when checked.
    OneShotHttpServer server({ok("203.0.113.8")}, 300);
    writeTextFile("save/addressService", server.listener.url() + "\n");
    SaveManager store;
    server.finish();
    EXPECT_FALSE(server.connected);
    // No lookup ran, so the store's address stays empty.
    EXPECT_EQ(store.networkAddress, "");
}
} // namespace
