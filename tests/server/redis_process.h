#pragma once
// A private redis-server for a test: a free loopback port, no configuration file, no persistence;
// stopped by its process id and restartable on the same port. Tests and benchmarks share it.

#include <sys/types.h>

#include <string>
#include <vector>

class RedisProcess {
public:
    RedisProcess();
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    // False when the server never answered: every later command then fails.
    bool running() const { return pid > 0; }
    int port() const { return boundPort; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(boundPort); }
    // Starts it again on its port; true once it answers.
    bool start();
    // Stops it and waits for it to exit.
    void stop();
    // One command on a fresh connection; the reply's strings (or its one string or number).
    std::vector<std::string> command(const std::vector<std::string>& arguments) const;

private:
    bool launch();
    bool answers() const;

    pid_t pid = -1;
    int boundPort = -1;
};
