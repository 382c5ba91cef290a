#pragma once
// The service's log: one line per refused request and a periodic summary, on standard output.
// Lines never carry a password or a fighter, only the address, the request and the reason.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace lobby {

class EventLog {
public:
    explicit EventLog(std::FILE* out = stdout) : out(out) {}

    void refusal(const std::string& address, const std::string& reason, const std::string& text);
    void line(const std::string& text);

    std::atomic<int64_t> requests{0};
    std::atomic<int64_t> refusals{0};

private:
    std::FILE* out;
    std::mutex mutex;
};

} // namespace lobby
