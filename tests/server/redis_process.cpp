/*
 * Starts a private redis-server child process for tests on a freshly picked loopback port and
 * talks to it through hiredis. The constructor picks a port and calls launch. launch forks, execs
 * the server with its output discarded, and polls PING until the server answers or the child
 * exits; a failed launch is retried on a new port, up to five times. The child's pid is the only
 * state recording whether the server runs: start, stop and the destructor all key on it. command
 * opens a new connection on every call.
 */
#include "server/redis_process.h"
#include "support/free_port.h"

#include <hiredis.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {
// Searches each PATH entry in order for an executable redis-server, because execv does not search
// PATH. For PATH "/opt/bin::/usr/bin" it tests /opt/bin/redis-server, skips the empty entry, then
// tests /usr/bin/redis-server. An unset PATH reads as empty and falls through to the fixed path.
std::string redisServerBinary() {
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string directory;
    while (std::getline(path, directory, ':'))
        if (!directory.empty() && access((directory + "/redis-server").c_str(), X_OK) == 0)
            return directory + "/redis-server";
    return "/usr/bin/redis-server";
}

} // namespace

RedisProcess::RedisProcess() {
    // Another program may take the port between our pick and the server's bind: pick again.
    for (int attempt = 0; attempt < 5; attempt++) {
        boundPort = freePort();
        if (launch()) return;
    }
    // Reached only after five failed launches; pid is then not positive, so running() reports
    // false.
    std::fprintf(stderr, "redis-server (%s) did not start\n", redisServerBinary().c_str());
}

RedisProcess::~RedisProcess() {
    stop();
}

bool RedisProcess::launch() {
    const std::string binary = redisServerBinary();
    std::vector<std::string> arguments = {binary,   "--port",       std::to_string(boundPort),
                                          "--bind", "127.0.0.1",    "--save",
                                          "",       "--appendonly", "no"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Taken before fork so the child can compare it. If the parent died before prctl took effect,
    // no death signal will ever come and getppid no longer matches, so the child exits instead of
    // running unowned.
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // Dies with a test that aborts midway instead of lingering on its port.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        // The server's log goes to /dev/null instead of the test output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execv(argv[0], argv.data());
        // Reached only when execv failed; _exit skips the parent's copied atexit handlers and
        // buffers.
        _exit(127);
    }
    if (pid < 0) return false;
    // Generous: the machine may be busy building and testing.
    for (int waited = 0; waited < 400; waited++) {
        if (answers()) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The server never answered in time, so it is terminated and reaped before failure is
    // reported.
    stop();
    return false;
}

bool RedisProcess::start() {
    // A restart reuses boundPort, so url() and port() stay valid across a stop.
    if (pid > 0) return true;
    return launch();
}

void RedisProcess::stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // SIGTERM lets the server shut down on its own: 200 checks 25 ms apart give it about 5
    // seconds. SIGKILL follows, and the blocking waitpid reaps the child so no zombie remains.
    for (int waited = 0; waited < 200; waited++) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

bool RedisProcess::answers() const {
    const std::vector<std::string> pong = command({"PING"});
    return pong.size() == 1 && pong[0] == "PONG";
}

std::vector<std::string> RedisProcess::command(const std::vector<std::string>& arguments) const {
    // A fresh connection with a 2 second timeout on every call; a failed connect returns an empty
    // vector, the same as an empty reply.
    redisContext* context = redisConnectWithTimeout("127.0.0.1", boundPort, timeval{2, 0});
    std::vector<std::string> values;
    if (!context || context->err) {
        if (context) redisFree(context);
        return values;
    }
    std::vector<const char*> argv;
    std::vector<size_t> sizes;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.data());
        sizes.push_back(argument.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), sizes.data()));
    // Integers become decimal text. Any other reply carrying a string is copied with its length,
    // so embedded zero bytes survive. Nil replies and nested arrays add nothing.
    auto add = [&values](const redisReply* item) {
        if (item->type == REDIS_REPLY_INTEGER)
            values.push_back(std::to_string(item->integer));
        else if (item->str)
            values.emplace_back(item->str, item->len);
    };
    // An array's elements are flattened one level; any other reply gives at most one value.
    if (reply && reply->type == REDIS_REPLY_ARRAY) {
        for (size_t i = 0; i < reply->elements; i++)
            add(reply->element[i]);
    } else if (reply) {
        add(reply);
    }
    if (reply) freeReplyObject(reply);
    redisFree(context);
    return values;
}
