// A newcomer's first run: the shipped data set loads whole, without a word on standard error.

#include "data/shipped_data.h"
#include "services/save.h"

#include <gtest/gtest.h>

namespace {
TEST(ShippedDataSetTest, LoadsWithoutAWordOnStandardError) {
    shipped::DataWorkDir dir;
    testing::internal::CaptureStderr();
    std::vector<std::string> moves;
    std::vector<std::string> fonts;
    {
        SaveManager store;
        moves = store.getAnimationsList();
        for (const auto& [name, font] : store.fontCache)
            fonts.push_back(name);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(moves, shipped::moveNames());
    EXPECT_EQ(fonts, (std::vector<std::string>{"Anton-Regular", "fight"}));
}
} // namespace
