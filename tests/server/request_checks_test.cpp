/*
 * Unit tests for the lobby's request checks, password records, room codes and per-address rate
 * limiter, each driven by fixed inputs and, for the limiter, a fixed clock.
 */
#include "server/password.h"
#include "server/rate_limiter.h"
#include "server/request_checks.h"

#include <gtest/gtest.h>

#include <set>

using namespace lobby;

TEST(RequestChecks, DeclaredPort) {
    // An accepted remote is a dotted quad, or an empty host, then a port from 1 to 65535. Refused:
    // leading zeros, a plus sign, missing or extra parts, octets over 255, IPv6, host names and
    // ports too long to fit.
    const std::vector<std::pair<const char*, int>> cases = {
        {"1.2.3.4:50001", 50001},
        {":50001", 50001},
        {"255.255.255.255:1", 1},
        {"0.0.0.0:65535", 65535},
        {"1.2.3.4:0", -1},
        {"1.2.3.4:65536", -1},
        {"1.2.3.4:", -1},
        {"1.2.3.4", -1},
        {"1.2.3:80", -1},
        {"1.2.3.4.5:80", -1},
        {"1.2.3.256:80", -1},
        {"01.2.3.4:80", -1},
        {"1.2.3.4:080", -1},
        {"1.2.3.4:+80", -1},
        {"1..3.4:80", -1},
        {"::1:80", -1},
        {"localhost:80", -1},
        {"1.2.3.4:99999999999", -1},
        {"", -1},
    };
    for (const auto& [remote, port] : cases) {
        // value_or(-1) turns a refusal into -1, so each case compares against one column.
        const std::optional<int> found = declaredPort(remote);
        EXPECT_EQ(found.value_or(-1), port) << remote;
    }
}

TEST(RequestChecks, PeerAddress) {
    EXPECT_EQ(peerIPv4("127.0.0.1").value_or(""), "127.0.0.1");
    // An IPv4-mapped IPv6 peer is reduced to its IPv4 part; pure IPv6 peers give nothing.
    EXPECT_EQ(peerIPv4("::ffff:203.0.113.5").value_or(""), "203.0.113.5");
    EXPECT_FALSE(peerIPv4("::1"));
    EXPECT_FALSE(peerIPv4("2001:db8::1"));
    EXPECT_FALSE(peerIPv4(""));
}

TEST(RequestChecks, NestingSkipsStrings) {
    EXPECT_EQ(jsonNesting(R"({"a":[1,{"b":[]}]})"), 4);
    // Brackets inside a string, even after an escaped quote, are not counted, so only the outer
    // brace gives depth 1.
    EXPECT_EQ(jsonNesting(R"({"a":"[[[[[[\"[[["})"), 1);
    EXPECT_EQ(jsonNesting("[[[[[[[[[["), 10);
    EXPECT_EQ(jsonNesting(""), 0);
}

TEST(RequestChecks, FighterText) {
    EXPECT_TRUE(isFighterText(R"({"clothes":[{"b":1,"g":2,"name":"skin","r":3}],"moves":["a"]})", 100));
    EXPECT_TRUE(isFighterText("{}", 2));
    EXPECT_FALSE(isFighterText("{} ", 2));
    // Only a JSON object passes: an array, a quoted string, an unclosed brace and nesting five
    // deep all fail, even under a limit of 100.
    EXPECT_FALSE(isFighterText("[]", 100));
    EXPECT_FALSE(isFighterText("\"{}\"", 100));
    EXPECT_FALSE(isFighterText("{", 100));
    EXPECT_FALSE(isFighterText(R"({"a":[[[[]]]]})", 100));
}

TEST(Passwords, SaltedHashesCheckedExactly) {
    const PasswordRecord record = hashPassword("hunter2", 100);
    // Hashing the same password twice draws a new salt, so the two hashes differ as well.
    const PasswordRecord again = hashPassword("hunter2", 100);
    EXPECT_NE(record.salt, again.salt);
    EXPECT_NE(record.hash, again.hash) << "the same password must not give the same hash twice";
    EXPECT_EQ(record.hash.find("hunter2"), std::string::npos);
    EXPECT_TRUE(checkPassword(record, "hunter2", 100));
    for (const char* wrong : {"", "hunter", "hunter22", "Hunter2", "hunter2 "})
        EXPECT_FALSE(checkPassword(record, wrong, 100)) << wrong;
    // An empty password gives an open record that still carries a salt and accepts any password.
    const PasswordRecord open = hashPassword("", 100);
    EXPECT_TRUE(open.open());
    EXPECT_FALSE(open.salt.empty());
    EXPECT_TRUE(checkPassword(open, "anything", 100));
}

TEST(Passwords, RoomCodesAreSpreadOut) {
    std::set<int> codes;
    int ascending = 0;
    int previous = 0;
    // 1000 draws must stay within eight digits, repeat at most five times, and never follow the
    // previous code by one, as a counter would.
    for (int i = 0; i < 1000; i++) {
        const int code = randomRoomCode();
        EXPECT_GE(code, 10000000);
        EXPECT_LE(code, 99999999);
        codes.insert(code);
        if (code == previous + 1) ascending++;
        previous = code;
    }
    EXPECT_GE(codes.size(), 995u);
    EXPECT_EQ(ascending, 0);
}

TEST(RateLimits, BurstThenSteadyRate) {
    // The test treats the first argument as tokens per second and the second as the burst. Three
    // takes pass at once, and the fourth must wait 1 second. At 2 per second a token is back after
    // 500 ms, not 499. A rate of 0.1 asks 10 seconds for the next token, and a rate of 0 limits
    // nothing.
    RateLimiter limiter(2, 3);
    const auto start = RateLimiter::Clock::now();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(limiter.take("a", start), 0);
    EXPECT_EQ(limiter.take("a", start), 1);
    EXPECT_EQ(limiter.take("b", start), 0) << "buckets are per address";
    EXPECT_EQ(limiter.take("a", start + std::chrono::milliseconds(499)), 1);
    EXPECT_EQ(limiter.take("a", start + std::chrono::milliseconds(500)), 0);
    RateLimiter slow(0.1, 1);
    EXPECT_EQ(slow.take("a", start), 0);
    EXPECT_EQ(slow.take("a", start), 10);
    RateLimiter off(0, 1);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(off.take("a", start), 0);
}
