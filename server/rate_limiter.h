#pragma once
// Requests per source address, as a token bucket: a polling game spends well under one request a
// second, a burst of clicks in the browser is allowed, a flood is refused with a time to wait.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lobby {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // `perSecond` 0 turns the limit off.
    RateLimiter(double perSecond, double burst);

    // 0 when the request may go on, otherwise the whole seconds to wait before the next one.
    int take(const std::string& address, Clock::time_point now);
    // Forgets addresses whose bucket has filled up again.
    void forgetIdle(Clock::time_point now);

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void refill(Bucket& bucket, Clock::time_point now) const;

    double perSecond;
    double burst;
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
};

} // namespace lobby
