// The row edits of the video settings screen, apart from any window.
#include "ui/video_config.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VideoSettingsRows, ResolutionStepsThroughTheModesBestFirstAndWraps) {
    const std::vector<sf::VideoMode> modes = {{1920, 1080}, {1280, 720}, {800, 600}};
    const struct {
        int width, height;
        bool left, right;
        int expectWidth, expectHeight;
    } cases[] = {
        {1024, 768, false, false, 1920, 1080}, // not a full-screen mode: snaps to the best
        {1920, 1080, false, true, 800, 600},   // Right from the best wraps to the last
        {1920, 1080, true, false, 1280, 720},
        {800, 600, true, false, 1920, 1080}, // Left from the last wraps to the best
        {1280, 720, true, true, 1280, 720},  // both cancel
        {1024, 768, true, false, 1280, 720}, // an unknown size counts as the best
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " left " << c.left << " right " << c.right);
        int32_t width = c.width, height = c.height;
        VideoConfig::stepResolution(modes, c.left, c.right, width, height);
        EXPECT_EQ(width, c.expectWidth);
        EXPECT_EQ(height, c.expectHeight);
    }
}

TEST(VideoSettingsRows, ADisplayWithoutFullScreenModesKeepsTheCurrentSize) {
    for (bool left : {false, true}) {
        int32_t width = 1024, height = 768;
        VideoConfig::stepResolution({}, left, !left, width, height);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
    }
}

TEST(VideoSettingsRows, DisplayModeWrapsBothWays) {
    const struct {
        int mode;
        bool left, right;
        int expected;
    } cases[] = {
        {2, false, true, 0},  {0, true, false, 2}, {1, false, true, 2}, {1, true, false, 0},
        {0, false, false, 0}, {1, true, true, 1},  {7, false, true, 0}, {-3, true, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoConfig::stepDisplayMode(c.mode, c.left, c.right), c.expected)
            << c.mode << " left " << c.left << " right " << c.right;
}
} // namespace
