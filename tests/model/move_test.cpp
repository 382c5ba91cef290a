/*
 * Checks the name tables for move slots and move categories, and which categories each slot may
 * hold. Both tables end with a "Total" entry. Slots up to Taunt share their names with the
 * categories. Each custom slot accepts the same ten attack categories, 17 to 26, and slots outside
 * the table accept none.
 */
#include "model/move.h"

#include <gtest/gtest.h>

#include <string>

TEST(MoveTest, StringTablesEndWithTotal) {
    EXPECT_STREQ(Move::String[0], "Crouch");
    EXPECT_STREQ(Move::String[16], "Taunt");
    EXPECT_STREQ(Move::String[17], "Custom00");
    EXPECT_STREQ(Move::String[26], "Custom09");
    EXPECT_STREQ(Move::String[41], "Custom24");
    EXPECT_STREQ(Move::String[42], "Total");
    EXPECT_STREQ(MoveCategory::String[17], "Normal");
    EXPECT_STREQ(MoveCategory::String[23], "AirCommandNormal");
    EXPECT_STREQ(MoveCategory::String[26], "AirGrab");
    EXPECT_STREQ(MoveCategory::String[27], "Total");
    // Custom slot n is "Custom" and n in two digits, and the stance names are shared.
    for (int n = 0; n < 25; ++n)
        EXPECT_EQ(Move::String[Move::Custom00 + n],
                  "Custom" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    for (int stance = 0; stance <= Move::Taunt; ++stance)
        EXPECT_STREQ(Move::String[stance], MoveCategory::String[stance]);
}

TEST(MoveTest, ValidCategoriesPerSlot) {
    const std::vector<int> attacks{17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    const struct {
        int move;
        std::vector<int> expected;
    } cases[] = {
        {-1, {}}, {0, {0}}, {7, {7}}, {16, {16}}, {17, attacks}, {41, attacks}, {42, {}}, {1000, {}},
    };
    // Slot 42 is Total itself, so like -1 and 1000 it gets an empty list rather than an attack
    // list.
    for (const auto& c : cases)
        EXPECT_EQ(Move::getValidCategories(c.move), c.expected) << "slot " << c.move;
}
