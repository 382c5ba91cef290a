#include "net/input_delay.h"
#include "services/online_settings.h"

#include <gtest/gtest.h>

namespace {
// About half the round trip in 60 Hz frames, less the two frames of rollback the game hides,
// within 0 to 4; a number in the setting wins over the connection.
TEST(InputDelayTest, HalfTheRoundTripLessToleratedRollbackOrTheSetting) {
    constexpr int Auto = OnlineSettings::AutoDelay;
    const struct {
        int setting;
        int roundTripMs;
        int delay;
    } cases[] = {
        {Auto, -1, 0}, // nothing measured
        {Auto, 0, 0},
        {Auto, 40, 0},
        {Auto, 83, 0}, // 2.49 frames one way: 2, all of it hidden by
                       // rollback
        {Auto, 84, 1}, // 2.52: 3
        {Auto, 100, 1},
        {Auto, 116, 1}, // 3.48: 3
        {Auto, 117, 2}, // 3.51: 4
        {Auto, 150, 3},
        {Auto, 183, 3},
        {Auto, 184, 4},
        {Auto, 300, 4}, // never more than four
        {Auto, 100000, 4},
        {0, 300, 0},
        {4, 0, 4},
        {2, -1, 2},
        {5, 150, 3}, // out of range: chosen as for "auto"
        {-7, 100, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputDelay::choose(c.setting, c.roundTripMs), c.delay)
            << "setting " << c.setting << ", round trip " << c.roundTripMs << " ms";
}
} // namespace
