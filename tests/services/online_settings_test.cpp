/*
 * Checks that loading online settings accepts an input delay of "auto" or a frame count (0 and 4
 * are taken, 5 and -1 are not) and otherwise keeps the automatic default. It also checks that
 * saving writes compact JSON that loads back to the same value. Each test runs inside a
 * StoreWorkDir and uses the file that OnlineSettings::file() names.
 */
#include "services/online_settings.h"
#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// Reads in binary mode so the comparison sees exactly the bytes saveToFile wrote, with no newline
// translation.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Only "auto" or a whole number of frames in range is taken; anything else leaves the default
// (choose from the connection), and a file that is no settings object is named.
TEST(OnlineSettingsTest, InputDelayIsAutoOrAFrameCountInRange) {
    StoreWorkDir dir;
    const struct {
        const char* text; // nullptr: no file
        int32_t delay;
        bool named; // the file's problem is reported
    } cases[] = {
        {nullptr, OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":"auto"})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":0})", 0, false},
        {R"({"inputDelay":4})", 4, false},
        {R"({"inputDelay":5})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":-1})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":18446744073709551615})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":2.0})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":"2"})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":"Auto"})", OnlineSettings::AutoDelay, false},
        {R"({})", OnlineSettings::AutoDelay, false},
        {R"({"inputDelay":3)", OnlineSettings::AutoDelay, true},
        {R"([3])", OnlineSettings::AutoDelay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // Removes the previous case's file first, so the nullptr case really loads with no file
        // present.
        fs::remove(OnlineSettings::file());
        if (c.text) writeTextFile(OnlineSettings::file(), c.text);
        // Captures stderr for each case on its own, so only this load's messages are checked for
        // the file name.
        testing::internal::CaptureStderr();
        // Out-of-range, fractional, string or wrongly cased values fall back silently; only
        // unparsable text or a non-object top level makes the message name online.json.
        EXPECT_EQ(OnlineSettings::load().inputDelay, c.delay);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("online.json") != std::string::npos, c.named) << err;
    }
}

TEST(OnlineSettingsTest, WritesCompactJsonAndReadsItBack) {
    StoreWorkDir dir;
    const struct {
        int32_t delay;
        const char* text;
    } cases[] = {
        {OnlineSettings::AutoDelay, R"({"inputDelay":"auto"})"},
        {0, R"({"inputDelay":0})"},
        {3, R"({"inputDelay":3})"},
    };
    for (const auto& c : cases) {
        OnlineSettings settings;
        settings.inputDelay = c.delay;
        ASSERT_TRUE(settings.saveToFile(OnlineSettings::file()));
        // Compact means no spaces or trailing newline, and "auto" is written as a string rather
        // than as AutoDelay's number.
        EXPECT_EQ(readText(OnlineSettings::file()), c.text);
        EXPECT_EQ(OnlineSettings::load().inputDelay, c.delay);
    }
}
} // namespace
