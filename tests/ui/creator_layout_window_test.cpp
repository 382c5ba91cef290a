// Where a creator draws: its column for one, two and four players, and the slot grid of five
// portraits per row, 64 pixels high, that scrolls in a short column.
#include "services/save.h"
#include "ui/creator_fixture.h"

namespace creator_test {
namespace {

TEST_F(CreatorWindow, ColumnsSplitTheWindowAndTheirQuarters) {
    struct Case {
        int columns, seat;
        Rectangle div;
    };
    for (const Case& c :
         {Case{1, 0, {16, 16, 1248, 688}}, Case{2, 0, {16, 16, 608, 688}}, Case{2, 1, {656, 16, 608, 688}},
          Case{4, 2, {656, 16, 288, 688}}, Case{4, 3, {976, 16, 288, 688}}}) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, seat " << c.seat);
        makeCreator(c.columns, c.seat);
        const Rectangle d = c.div;
        EXPECT_EQ(creator.getDiv(), d);
        EXPECT_EQ(creator.getPlayerDiv(), (Rectangle{d.x, d.y, d.w, d.h / 2}));
        EXPECT_EQ(creator.getMenuDiv(), (Rectangle{d.x, d.y + d.h / 2, d.w, d.h / 2}));
        EXPECT_EQ(creator.getSubMenuDiv(), (Rectangle{d.x, d.y, d.w / 2, d.h / 2}));
    }
}

// Whether the yellow highlight runs along the top edge of the cell at (x, y, w).
bool outlinedAt(const sf::Image& image, float x, float y, float w) {
    const unsigned cx = static_cast<unsigned>(x + w / 2);
    for (int dy = -3; dy <= 3; dy++) {
        const int py = static_cast<int>(y) + dy;
        if (py < 0 || py >= static_cast<int>(image.getSize().y)) continue;
        if (image.getPixel(cx, static_cast<unsigned>(py)) == sf::Color::Yellow) return true;
    }
    return false;
}

TEST_F(CreatorWindow, GridShowsFivePortraitsPerRowAndHighlightsTheSlot) {
    makeCreator(2, 1);
    creator.slotSelection = 7; // second row, third column
    // Under the column's status line, with the highlighted fighter shown whole below it.
    const Rectangle d = creator.getGridDiv();
    EXPECT_EQ(d.h, 6 * 64.f);
    EXPECT_GT(creator.getOverviewDiv().y, d.y + d.h);
    const float cell = d.w / 5;
    frame({}, [&](const sf::Image& image) {
        EXPECT_TRUE(outlinedAt(image, d.x + 2 * cell, d.y + 64, cell));
        EXPECT_FALSE(outlinedAt(image, d.x + 3 * cell, d.y + 64, cell));
        EXPECT_FALSE(outlinedAt(image, d.x + 2 * cell, d.y, cell));
        // Nothing of this column spills into the other one.
        EXPECT_EQ(image.getPixel(600, 100), sf::Color::Black);
    });
    EXPECT_EQ(creator.fighter.config, g::save.getPlayerConfig(7));
}

TEST_F(CreatorWindow, GridScrollsToTheLastRowInAShortColumn) {
    openWindow(1280, 300);
    makeCreator();
    creator.slotSelection = 29;
    const Rectangle d = creator.getDiv();
    ASSERT_LT(d.h, 6 * 64.f);
    EXPECT_EQ(creator.getGridDiv(), d) << "no room for more than the grid";
    for (int i = 0; i < 80; i++)
        frame();
    // Scrolled to the end: the last row sits on the bottom of the column.
    const float lastRow = d.y + d.h - 64;
    const float cell = d.w / 5;
    frame({}, [&](const sf::Image& image) {
        EXPECT_TRUE(outlinedAt(image, d.x + 4 * cell, lastRow, cell));
        EXPECT_FALSE(outlinedAt(image, d.x + 4 * cell, d.y + 5 * 64, cell));
    });
    openWindow(Width, Height);
}

} // namespace
} // namespace creator_test
