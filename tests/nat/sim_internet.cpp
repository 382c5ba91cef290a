#include "nat/sim_internet.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

extern char** environ;

namespace nat {
namespace {
// Counts instances in this process, so each one gets a distinct namespace prefix.
std::atomic<int> runs{0};

bool hasProgram(const char* name) {
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
    return false;
}

// 198.51.100.(4 link + 1) is the middle's side of link `link`, + 2 the far side.
std::string linkAddress(int link, int side) {
    return "198.51.100." + std::to_string(4 * link + side);
}
// 192.0.2.(8 link + 1) is the router's side of home link `link`, + 2 the home.
std::string homeAddress(int link, int side) {
    return "192.0.2." + std::to_string(8 * link + side);
}
// The outside UDP port a NewPort router gives its home number `home`: never the home's own.
int fixedPort(int home) {
    // For example, home link 3 gets outside port 41003.
    return 41000 + home;
}

void reap(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Allows up to 100 polls 20 ms apart, about two seconds, for an exit after SIGTERM before it
    // forces SIGKILL and a blocking wait.
    for (int waited = 0; waited < 100; waited++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
} // namespace

const char* routerName(Router kind) {
    switch (kind) {
    case Router::None:
        return "none";
    case Router::Keep:
        return "keep";
    case Router::NewPort:
        return "newport";
    case Router::Symmetric:
        return "symmetric";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

bool enterNamespace(const std::string& ns) {
    // O_CLOEXEC keeps this descriptor from being inherited by programs started with execve.
    const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // setns changes the network namespace of the calling thread only.
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), fd_(other.fd_) {
    // Empties the source, so its destructor neither closes the pipe nor kills the process.
    other.pid_ = -1;
    other.fd_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // Kills and reaps whatever this object held before it takes over the other's process.
        kill();
        pid_ = other.pid_;
        fd_ = other.fd_;
        other.pid_ = -1;
        other.fd_ = -1;
    }
    return *this;
}

Child::~Child() {
    kill();
}

void Child::kill() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// Reads the child's output until end of file. If the deadline passes first, the child is killed
// and the partial text is returned with a marker.
std::string Child::collect(std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill();
            return text + "\n(timed out)";
        }
        pollfd waiting{fd_, POLLIN, 0};
        // A poll timeout or interruption retries; the next pass recomputes the time left and kills
        // the child once it reaches zero.
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        // 0 means every write end is closed, as when the child exits; a read error also ends
        // collection.
        if (length <= 0) break;
        text.append(buffer, static_cast<size_t>(length));
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // After the output ends normally, the child is reaped with a blocking wait.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return text;
}

// Returns an empty string when the simulation can run, otherwise a reason to skip. It makes and
// deletes a throwaway namespace to check that nft works inside one.
std::string SimInternet::unavailable() {
    if (geteuid() != 0) return "building namespaces needs root";
    if (!hasProgram("ip")) return "the ip program (iproute2) is missing";
    if (!hasProgram("nft")) return "the nft program (nftables) is missing";
    const std::string probe = "skprobe" + std::to_string(getpid());
    if (std::system(("ip netns add " + probe + " >/dev/null 2>&1").c_str()) != 0)
        return "network namespaces cannot be made here";
    const bool nft =
        std::system(("ip netns exec " + probe + " nft list tables >/dev/null 2>&1").c_str()) == 0;
    std::system(("ip netns del " + probe + " >/dev/null 2>&1").c_str());
    if (!nft) return "nftables does not work in a namespace here";
    return "";
}

SimInternet::SimInternet() {
    // The prefix joins the pid and the run count, e.g. sk1234n0, so names from other processes and
    // earlier instances don't collide.
    prefix_ = "sk" + std::to_string(getpid()) + "n" + std::to_string(runs++);
    public_.ns = makeNamespace("pub");
    public_.address = "203.0.113.1";
    public_.outside = public_.address;
    // If the public namespace failed, problem_ is already set and the rest of the setup is
    // skipped.
    if (public_.ns.empty()) return;
    const std::string in = "ip -n " + public_.ns + " ";
    run(in + "addr add 203.0.113.1/32 dev lo");
    run("ip netns exec " + public_.ns + " sysctl -qw net.ipv4.ip_forward=1");
}

SimInternet::~SimInternet() {
    for (const pid_t pid : programs_)
        reap(pid);
    // Deleted in reverse order of creation.
    for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it)
        std::system(("ip netns del " + *it + " >/dev/null 2>&1").c_str());
}

bool SimInternet::run(const std::string& command) {
    if (!problem_.empty()) return false;
    // Output is discarded; only the exit status counts, and the first failing command becomes the
    // problem.
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    problem_ = "failed: " + command;
    return false;
}

std::string SimInternet::makeNamespace(const std::string& role) {
    const std::string name = prefix_ + role;
    // Only namespaces that were actually created are recorded for deletion.
    if (!run("ip netns add " + name)) return "";
    namespaces_.push_back(name);
    run("ip -n " + name + " link set lo up");
    return name;
}

Host SimInternet::addHome(Router kind) {
    // Uplinks and home links use separate counters, so their address blocks come from two
    // independent sequences.
    const int link = links_++;
    const std::string far = makeNamespace((kind == Router::None ? "h" : "r") + std::to_string(link));
    if (far.empty()) return {};
    const std::string middle = "ip -n " + public_.ns + " ";
    const std::string outer = "ip -n " + far + " ";
    // The veth pair has lN in the middle and wan inside the new namespace.
    run(middle + "link add l" + std::to_string(link) + " type veth peer name wan netns " + far);
    run(middle + "addr add " + linkAddress(link, 1) + "/30 dev l" + std::to_string(link));
    run(middle + "link set l" + std::to_string(link) + " up");
    run(outer + "addr add " + linkAddress(link, 2) + "/30 dev wan");
    run(outer + "link set wan up");
    run(outer + "route add default via " + linkAddress(link, 1));
    // A public host sits directly on the link: its own and outside addresses match, and router -1
    // marks that it has no router.
    if (kind == Router::None) return Host{far, linkAddress(link, 2), linkAddress(link, 2), -1};
    run("ip netns exec " + far + " sysctl -qw net.ipv4.ip_forward=1");
    // The router's outside address is its wan address. The new router is last in routers_, and its
    // first home is attached at once.
    routers_.push_back(RouterInfo{far, linkAddress(link, 2), kind, 0});
    return addHomeTo(static_cast<int>(routers_.size()) - 1);
}

Host SimInternet::addNeighbour(const Host& home) {
    if (home.router < 0) {
        problem_ = "a public host has no router to share";
        return {};
    }
    return addHomeTo(home.router);
}

Host SimInternet::addHomeTo(int router) {
    RouterInfo& info = routers_[static_cast<size_t>(router)];
    const int link = homeLinks_++;
    const std::string home = makeNamespace("h" + std::to_string(link) + "b" + std::to_string(router));
    if (home.empty()) return {};
    // lanN counts this router's homes, while the addresses use the global home link counter.
    const std::string lan = "lan" + std::to_string(info.homes);
    run("ip -n " + info.ns + " link add " + lan + " type veth peer name eth0 netns " + home);
    run("ip -n " + info.ns + " addr add " + homeAddress(link, 1) + "/29 dev " + lan);
    run("ip -n " + info.ns + " link set " + lan + " up");
    run("ip -n " + home + " addr add " + homeAddress(link, 2) + "/29 dev eth0");
    run("ip -n " + home + " link set eth0 up");
    run("ip -n " + home + " route add default via " + homeAddress(link, 1));
    info.homes++;
    // All of the router's rules are rewritten after each home is added.
    if (!writeRules(router)) return {};
    return Host{home, homeAddress(link, 2), info.outside, router};
}

bool SimInternet::writeRules(int router) {
    const RouterInfo& info = routers_[static_cast<size_t>(router)];
    std::string translate;
    switch (info.kind) {
    case Router::Keep:
        translate = "    oifname \"wan\" masquerade\n";
        break;
    case Router::Symmetric:
        translate = "    oifname \"wan\" masquerade fully-random\n";
        break;
    case Router::NewPort:
        // One outside port per home for all its UDP, whatever the destination; TCP as usual.
        for (int link = 0; link < homeLinks_; link++)
            translate += "    oifname \"wan\" ip saddr " + homeAddress(link, 2) +
                         " meta l4proto udp snat to " + info.outside + ":" + std::to_string(fixedPort(link)) +
                         "\n";
        translate += "    oifname \"wan\" masquerade\n";
        break;
    case Router::None:
        break;
    }
    // Only replies come in from outside; a datagram dropped on the way in must not leave a flow
    // behind that would make the router pick another port for the home's next flow.
    const std::string rules = "flush ruleset\n"
                              "table ip home {\n"
                              "  chain post {\n    type nat hook postrouting priority 100; policy accept;\n" +
                              translate +
                              "  }\n"
                              "  chain forward {\n    type filter hook forward priority 0; policy accept;\n"
                              "    iifname \"wan\" ct state established,related accept\n"
                              "    iifname \"wan\" drop\n"
                              "  }\n"
                              "  chain input {\n    type filter hook input priority 0; policy accept;\n"
                              "    iifname \"wan\" ct state established,related accept\n"
                              "    iifname \"wan\" drop\n"
                              "  }\n"
                              "}\n";
    const std::string file = (std::filesystem::temp_directory_path() / (info.ns + ".nft")).string();
    {
        std::ofstream out(file);
        out << rules;
    }
    // The file begins with flush ruleset, so each load replaces the previous rules instead of
    // adding to them.
    const bool written = run("ip netns exec " + info.ns + " nft -f " + file);
    std::filesystem::remove(file);
    return written;
}

Child SimInternet::spawn(const Host& host, std::function<std::string()> work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    // Flushing before the fork keeps buffered output from being written twice, once by each
    // process.
    std::cout.flush();
    std::cerr.flush();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child dies with its parent; the getppid check covers a parent that exited before
        // prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        ::close(pipeFds[0]);
        std::string answer = enterNamespace(host.ns) ? work() : "cannot enter " + host.ns;
        // Short writes are retried until the whole answer is sent or a write fails.
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + sent, answer.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        std::cout.flush();
        std::cerr.flush();
        // _exit skips the static destructors and atexit handlers inherited from the parent, so the
        // streams are flushed by hand first.
        _exit(0);
    }
    ::close(pipeFds[1]);
    // The parent closes the write end in either case, so its reader sees end of file once the
    // child exits.
    if (pid < 0) {
        ::close(pipeFds[0]);
        return {};
    }
    return Child(pid, pipeFds[0]);
}

pid_t SimInternet::exec(const Host& host, const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<std::string> arguments = {"/usr/sbin/ip", "netns", "exec", host.ns};
    // Falls back to /sbin/ip when /usr/sbin/ip is not executable.
    if (access(arguments[0].c_str(), X_OK) != 0) arguments[0] = "/sbin/ip";
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    std::vector<char*> pointers;
    // These pointers stay valid only while arguments is alive and unchanged.
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The log is opened before the fork and duplicated onto stdout and stderr in the child; if it
    // can't be opened, the child keeps the parent's streams.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execve(pointers[0], pointers.data(), environ);
        // 127 marks an execve that failed.
        _exit(127);
    }
    if (log >= 0) ::close(log);
    // Recorded so that stop or the destructor can end the program.
    if (pid > 0) programs_.push_back(pid);
    return pid;
}

void SimInternet::stop(pid_t pid) {
    // Only a pid started by exec is reaped; any other pid is ignored.
    for (auto it = programs_.begin(); it != programs_.end(); ++it)
        if (*it == pid) {
            programs_.erase(it);
            reap(pid);
            return;
        }
}

} // namespace nat
