#pragma once
// The service's log on standard output: refusals gathered into one line per source address per
// period (a flood from one address costs a line, not a line per request), and the periodic
// summary. Lines never carry a password or a fighter, only the address, the request and the
// reason.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lobby {

class EventLog {
public:
    explicit EventLog(std::FILE* out = stdout) : out(out) {}

    // Counts a refusal of `address`; written by the next flush().
    void refusal(const std::string& address, const std::string& reason, const std::string& text);
    // Writes one line per address refused since the last flush, e.g.
    // "refused 203.0.113.7 12 times: join-room: wrong password (10) | -: too many requests (2)".
    void flush();
    void line(const std::string& text);

    std::atomic<int64_t> requests{0};
    std::atomic<int64_t> refusals{0};

    // Bounds of what one period keeps: past them refusals are only counted.
    static constexpr size_t MaxAddresses = 1000;
    static constexpr size_t MaxKindsPerAddress = 8;

private:
    struct Refused {
        int64_t total = 0;
        std::map<std::string, int64_t> kinds;
    };

    std::FILE* out;
    std::mutex mutex;
    std::mutex pendingMutex;
    // Insertion order is not kept; lines come out sorted by address.
    std::unordered_map<std::string, Refused> pending;
    int64_t overflow = 0;
};

} // namespace lobby
