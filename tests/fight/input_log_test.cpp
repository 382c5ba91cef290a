/*
 * Tests InputLog, which turns each pushed input into keypad notation relative to the facing given
 * with it and folds identical consecutive inputs into one entry with a frame count. The shown()
 * helper prints the log newest first, so the tests can check direction mapping, run counting, the
 * Rows limit and the MaxFrames cap in one string.
 */
#include "fight/input_log.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using sim::press;

// The log as text, newest first: "frames:keys" per entry.
std::string shown(const InputLog& log) {
    std::string text;
    // newest(i) counts back from the latest entry, so the text reads from the most recent input to
    // the oldest.
    for (int i = 0; i < log.size(); i++)
        text += std::to_string(log.newest(i).frames) + ":" + InputLog::keys(log.newest(i)) + " ";
    return text;
}

// Left and right together cancel to neutral 5, as do up and down, and buttons follow the digit in
// the order A, B, C, D, P.
TEST(InputLogTest, DirectionsAreReadFromTheFightersFacing) {
    const struct {
        const char* keys;
        int facing;
        const char* expected;
    } cases[] = {
        {"", 1, "5"},    {"r", 1, "6"},    {"r", -1, "4"},          {"l", -1, "6"}, {"dr", 1, "3"},
        {"dr", -1, "1"}, {"ul", 1, "7"},   {"ul", -1, "9"},         {"u", -1, "8"}, {"d", 1, "2"},
        {"lr", 1, "5"},  {"udA", 1, "5A"}, {"dABCDP", 1, "2ABCDP"},
    };
    for (const auto& c : cases) {
        InputLog log;
        log.push(press(c.keys), c.facing);
        EXPECT_EQ(InputLog::keys(log.newest(0)), c.expected) << c.keys << " facing " << c.facing;
    }
}

TEST(InputLogTest, CountsTheFramesEachInputIsHeldAndKeepsTheLastTwenty) {
    InputLog log;
    for (const char* keys : {"d", "d", "dr", "r", "rA", "r", "r", "r"})
        log.push(press(keys), 1);
    // Traced oldest first at facing 1: d twice gives 2:2, dr once 1:3, r once 1:6, rA once 1:6A,
    // then r three times 3:6; printed newest first that is "3:6 1:6A 1:6 1:3 2:2".
    EXPECT_EQ(shown(log), "3:6 1:6A 1:6 1:3 2:2 ");

    // The same input seen from the other side is a different entry.
    log.push(press("r"), -1);
    EXPECT_EQ(InputLog::keys(log.newest(0)), "4");

    InputLog full;
    // Alternating inputs never repeat, so each push makes a new entry. With twenty rows, pushes 5
    // to 24 remain: push 24 is even, so the newest is 5, and push 5 is odd, so the oldest is 5A.
    for (int i = 0; i < 25; i++)
        full.push(press(i % 2 ? "A" : ""), 1);
    EXPECT_EQ(full.size(), InputLog::Rows);
    EXPECT_EQ(InputLog::keys(full.newest(0)), "5");
    EXPECT_EQ(InputLog::keys(full.newest(InputLog::Rows - 1)), "5A");
    EXPECT_EQ(InputLog::keys(full.newest(InputLog::Rows)), "5") << "past the end: an empty entry";

    InputLog held;
    // Holding one input longer than MaxFrames stops the count at MaxFrames; it does not open a
    // second entry.
    for (int i = 0; i < InputLog::MaxFrames + 5; i++)
        held.push(press("d"), 1);
    EXPECT_EQ(held.newest(0).frames, InputLog::MaxFrames);
    EXPECT_EQ(held.size(), 1);
}
} // namespace
