#pragma once
// A small internet inside this machine, made of network namespaces: one "public" namespace in the
// middle (servers live there, on 203.0.113.1) and, around it, homes behind home routers that
// translate addresses the way real ones do. Nothing in it is linked to the machine's own network;
// the destructor removes every namespace it made, and the names carry this process's id and a
// counter so that parallel or leftover runs never meet.
//
// Addresses: routers and public hosts on 198.51.100.0/24 (one /30 link each to the middle), homes
// on 192.0.2.0/24 (one /29 link each to their router), servers on 203.0.113.0/24.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nat {

// How a home router maps a home's outgoing UDP. Every router lets in only replies to flows that
// its homes started, and none loops a home's datagram to its own outside address back in.
enum class Router {
    None,      // no router: the host is on the internet itself
    Keep,      // the outside port is the home's own port
    NewPort,   // another outside port, the same one for every destination
    Symmetric, // another outside port for every destination
};

const char* routerName(Router kind);

// One place to run programs in: a namespace and the address it has there.
struct Host {
    std::string ns;
    std::string address;
    // The router's outside address (the host's own for Router::None).
    std::string outside;
    int router = -1;
};

// A function run in a forked child inside a namespace; what it returns comes back as text.
class Child {
public:
    Child() = default;
    Child(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Waits up to `limit` for the child's answer; on time-out the child is killed and the answer
    // says so.
    std::string collect(std::chrono::milliseconds limit);
    void kill();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

class SimInternet {
public:
    // Why this machine cannot build one (not root, no `ip` or `nft`, no namespaces); "" when it can.
    static std::string unavailable();

    SimInternet();
    ~SimInternet();
    SimInternet(const SimInternet&) = delete;
    SimInternet& operator=(const SimInternet&) = delete;

    // False when building failed; problem() says how.
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // The public namespace and its server address, 203.0.113.1.
    const Host& servers() const { return public_; }
    // A new home behind a new router of `kind` (None: a host on the internet of its own).
    Host addHome(Router kind);
    // Another home behind the router of `home` (not for Router::None): both share its outside
    // address; between them datagrams go straight through the router.
    Host addNeighbour(const Host& home);

    // Runs `work` in a child process inside `host`'s namespace.
    Child spawn(const Host& host, std::function<std::string()> work);
    // Starts a program inside `host`'s namespace; stopped by the destructor if still running.
    pid_t exec(const Host& host, const std::vector<std::string>& argv, const std::string& logFile);
    // Stops a program started by exec (SIGTERM, then SIGKILL) and reaps it.
    void stop(pid_t pid);

private:
    struct RouterInfo {
        std::string ns;
        std::string outside;
        Router kind = Router::None;
        int homes = 0;
    };

    std::string prefix_;
    std::string problem_;
    Host public_;
    std::vector<std::string> namespaces_;
    std::vector<RouterInfo> routers_;
    std::vector<pid_t> programs_;
    int links_ = 0;
    int homeLinks_ = 0;

    bool run(const std::string& command);
    std::string makeNamespace(const std::string& role);
    Host addHomeTo(int router);
    bool writeRules(int router);
};

// Enters `ns` (a name under /run/netns) in this process; false when that fails.
bool enterNamespace(const std::string& ns);

} // namespace nat
