/*
 * Keeps one token bucket per address behind a mutex. A new address starts with `burst` tokens,
 * tokens come back at perSecond up to burst, and each request takes one.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace lobby {

RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond(perSecond), burst(std::max(1.0, burst)) {}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - bucket.last).count();
    // A clock reading earlier than `last` adds nothing, and `last` never moves back.
    if (elapsed > 0) bucket.tokens = std::min(burst, bucket.tokens + elapsed * perSecond);
    bucket.last = std::max(bucket.last, now);
}

int RateLimiter::take(const std::string& address, Clock::time_point now) {
    // A rate of zero or less turns limiting off.
    if (perSecond <= 0) return 0;
    std::lock_guard lock(mutex);
    auto [found, added] = buckets.try_emplace(address, Bucket{burst, now});
    Bucket& bucket = found->second;
    refill(bucket, now);
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return 0;
    }
    // Returns the seconds until one token is back: with perSecond 0.5 and 0.2 tokens, 0.8 / 0.5 =
    // 1.6 rounds up to 2.
    return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond)));
}

void RateLimiter::forgetIdle(Clock::time_point now) {
    if (perSecond <= 0) return;
    std::lock_guard lock(mutex);
    for (auto bucket = buckets.begin(); bucket != buckets.end();) {
        refill(bucket->second, now);
        // A full bucket is dropped: a new one would start just as full, so nothing is lost and the
        // map stays small.
        if (bucket->second.tokens >= burst)
            bucket = buckets.erase(bucket);
        else
            ++bucket;
    }
}

} // namespace lobby
