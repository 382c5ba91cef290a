#pragma once
// Programs that the end-to-end tests start and stop: a process group per program, in a folder of
// its own, its output in a log, and every wait with a limit.

#include "support/free_port.h"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The output of a shell command, trailing blanks and line breaks cut.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Starts `argv` in `directory` in a process group of its own, with `environment` entries replacing
// the inherited ones of the same name, stdout and stderr into `log`; returns its pid. Everything
// the child needs is prepared before fork: between fork and exec it only makes async-signal-safe
// calls.
inline pid_t spawn(const fs::path& directory, const std::vector<std::string>& environment,
                   const std::vector<std::string>& argv, const fs::path& log = "/dev/null") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || given.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp, args;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const std::string folder = directory.string();
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0 || out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (out >= 0) ::close(out);
    return pid;
}

// Waits up to `limit` for the process to end; its exit status, or -1 while it still runs.
inline int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() >= end) return -1;
        std::this_thread::sleep_for(50ms);
    }
}

// Ends a process group this test started: politely, then for good.
inline void stop(pid_t pid) {
    if (pid <= 0 || waitExit(pid, 0ms) != -1) return;
    kill(-pid, SIGTERM);
    if (waitExit(pid, 5s) != -1) return;
    kill(-pid, SIGKILL);
    waitExit(pid, 10s);
}

// Waits until `done` holds, checking every 100 ms up to `limit`.
template <class Done> bool waitFor(std::chrono::milliseconds limit, Done done) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}
} // namespace e2e
