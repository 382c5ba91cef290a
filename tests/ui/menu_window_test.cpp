// The widgets drawn in the game window under a display: highlights, clipping and scrolling, the
// pointer, fitted text and fighter previews, checked at pixels that show the faults.
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/menu.h"

#include "data/shipped_data.h"
#include "support/sim_fixture.h"
#include "ui/input_widgets.h"
#include "ui/menu_draw.h"
#include "ui/menu_memory.h"
#include "ui/widget_input.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Mouse.hpp>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {
using Menu::Option;
using namespace widget_test;

const sf::Color Sky(158, 215, 240);
const sf::Color Ground(2, 80, 158);
constexpr unsigned Width = 640;
constexpr unsigned Height = 480;

// The box of pixels that differ from black, or an empty box.
sf::IntRect drawnBox(const sf::Image& image, sf::IntRect within) {
    int left = within.left + within.width, top = within.top + within.height, right = within.left - 1,
        bottom = within.top - 1;
    for (int y = within.top; y < within.top + within.height; y++)
        for (int x = within.left; x < within.left + within.width; x++) {
            if (image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) == sf::Color::Black)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

class MenuWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g::save.width = Width;
        g::save.height = Height;
        g::save.displayMode = DisplayMode::Window;
        g::save.vsync = false;
        if (!g::video.isOpen())
            g::video.init("Menu widgets");
        else
            g::video.reload();
        shipped::DataWorkDir data;
        g::save.getFont("data/fonts/Anton-Regular.ttf");
        g::save.getFont("data/fonts/fight.ttf");
        g::save.getClothing("data/clothing/skin");
    }

    void SetUp() override {
        ASSERT_TRUE(g::video.isOpen());
        ASSERT_NE(g::save.getFont("Anton-Regular"), nullptr) << "the shipped font is missing";
        resetInput();
        savedBindings = g::save.buttonConfigs;
        g::save.buttonConfigs[0] = seatBindings();
        sim::registerSounds({"cycle", "select"});
        sim::silence();
        for (int p = 0; p < Menu::memory::Entries; p++) {
            Menu::memory::scroll[p] = 0;
            Menu::memory::items[p] = 0;
        }
        blank();
    }
    void TearDown() override {
        g::save.buttonConfigs = savedBindings;
        resetInput();
        sim::silence();
        g::video.setView(g::video.getDefaultView());
    }

    static void blank() { g::video.sf::RenderWindow::clear(sf::Color::Black); }

    // What the window holds now, before it is shown.
    static sf::Image capture() {
        sf::Texture texture;
        EXPECT_TRUE(texture.create(Width, Height));
        texture.update(g::video);
        return texture.copyToImage();
    }

    std::array<Button::Config, 4> savedBindings;
};

// Options that are there but draw nothing, so only the highlight shows.
std::vector<Option> silentOptions(int count) {
    std::vector<Option> options;
    for (int i = 0; i < count; i++)
        options.emplace_back(i, "", "Anton-Regular");
    return options;
}

TEST_F(MenuWindowTest, HighlightOutlinesTheSelectedCellOrRowInYellow) {
    // Three columns of 100 in an area from (20, 20); the selection sits in the second row.
    const Rectangle area{20, 20, 300, 90};
    struct Probe {
        unsigned x, y;
        bool yellow;
    };
    struct Case {
        bool rowSelect;
        int selection;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Cell 4 spans x 120-220, y 50-80; the outline lies 2 pixels outside it.
        {false,
         4,
         {{119, 65, true},
          {221, 65, true},
          {170, 49, true},
          {170, 81, true},
          {170, 65, false},
          {117, 65, false},
          {70, 49, false}}},
        // Row 1 spans the area's width; its sides fall outside the area and are clipped away.
        {true, 3, {{70, 49, true}, {270, 81, true}, {119, 65, false}, {19, 65, false}, {170, 65, false}}},
    };
    for (const Case& c : cases) {
        blank();
        int selection = c.selection;
        Menu::Table(silentOptions(6), 3, c.rowSelect, &selection, 0, area, 30);
        const sf::Image image = capture();
        for (const Probe& p : c.probes)
            EXPECT_EQ(image.getPixel(p.x, p.y) == sf::Color::Yellow, p.yellow)
                << (c.rowSelect ? "row" : "cell") << " at " << p.x << "," << p.y;
    }
}

TEST_F(MenuWindowTest, PointerHoverAndClickChooseACellInOneFrame) {
    const Rectangle area{20, 20, 300, 90};
    sf::Mouse::setPosition({170, 65}, g::video);
    // The pointer reaches the interpreter through the frame's poll, as in every screen loop.
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; i++) {
        g::input.pollEvents();
        arrived = g::input.mousePosition == Vector2(170, 65);
    }
    ASSERT_TRUE(arrived) << "the pointer never reached the window";
    mouseButton(sf::Event::MouseButtonPressed, sf::Mouse::Left);
    int selection = 0;
    EXPECT_EQ(Menu::Table(silentOptions(6), 3, false, &selection, 0, area, 30), 0);
    EXPECT_EQ(selection, 4);
    EXPECT_EQ(sim::timesPlayed("select"), 1);
    EXPECT_EQ(sim::timesPlayed("cycle"), 1);
    // The highlight already follows the pointer in the frame of the click.
    EXPECT_EQ(capture().getPixel(119, 65), sf::Color::Yellow);
}

TEST_F(MenuWindowTest, ALongListIsClippedToItsAreaAndScrolledToTheSelection) {
    std::vector<Option> rows;
    for (int i = 0; i < 20; i++)
        rows.emplace_back(i, "Row " + std::to_string(i), "Anton-Regular");
    const Rectangle area{100, 100, 200, 90};
    int selection = 19;
    for (int frame = 0; frame < 150; frame++) {
        blank();
        Menu::List(rows, &selection, 0, area, 30);
    }
    EXPECT_NEAR(Menu::memory::scroll[0], 600 - 90, 0.01);
    const sf::Image image = capture();
    // Nothing of the 600-pixel list shows outside its area.
    const sf::IntRect inside(100, 100, 200, 90);
    for (unsigned y = 0; y < Height; y += 2)
        for (unsigned x = 0; x < Width; x += 2) {
            if (inside.contains(static_cast<int>(x), static_cast<int>(y))) continue;
            ASSERT_EQ(image.getPixel(x, y), sf::Color::Black)
                << "drawn outside the list at " << x << "," << y;
        }
    // The last row is at the bottom of the area: its outline's top edge and its yellow text.
    EXPECT_EQ(image.getPixel(200, 159), sf::Color::Yellow);
    bool yellowText = false;
    for (unsigned y = 162; y < 190; y++)
        for (unsigned x = 110; x < 290; x++)
            yellowText = yellowText || image.getPixel(x, y) == sf::Color::Yellow;
    EXPECT_TRUE(yellowText);
    // And the default view is back for whatever the screen draws next.
    EXPECT_EQ(g::video.getView().getCenter(), g::video.getDefaultView().getCenter());
    EXPECT_EQ(g::video.getView().getViewport(), sf::FloatRect(0, 0, 1, 1));
}

TEST_F(MenuWindowTest, TextKeepsSize30WhenItFitsAndShrinksWhenItDoesNot) {
    struct Case {
        const char* text;
        Rectangle rect;
        int align;
        bool full;
    };
    const Case cases[] = {
        {"Fight", {40, 40, 300, 50}, 0, true},
        {"Fight", {40, 40, 300, 50}, 1, true},
        {"Fight", {40, 40, 300, 50}, 2, true},
        {"A much longer caption than fits", {40, 40, 200, 30}, 0, false},
        {"Tall", {40, 40, 300, 12}, 0, false},
    };
    for (const Case& c : cases) {
        blank();
        const unsigned size = Menu::fittedTextSize(c.text, "Anton-Regular", c.rect);
        if (c.full) {
            EXPECT_EQ(size, 30u) << c.text;
        } else {
            EXPECT_LT(size, 30u) << c.text;
            // The largest size that fits: one size up no longer does.
            sf::Text larger(c.text, *g::save.getFont("Anton-Regular"), size + 1);
            larger.setOutlineThickness(1);
            const sf::FloatRect bounds = larger.getGlobalBounds();
            EXPECT_TRUE(bounds.width > c.rect.w || bounds.height > c.rect.h) << c.text;
        }
        Menu::renderText(c.text, "Anton-Regular", sf::Color::White, c.rect, c.align);
        const sf::IntRect box = drawnBox(capture(), {0, 0, static_cast<int>(Width), 120});
        ASSERT_GT(box.width, 0) << c.text;
        // Drawn inside its rectangle (the outline may touch the edge)...
        EXPECT_GE(box.left, c.rect.x - 1) << c.text;
        EXPECT_LE(box.left + box.width, c.rect.x + c.rect.w + 1) << c.text;
        EXPECT_GE(box.top, c.rect.y - 1) << c.text;
        EXPECT_LE(box.top + box.height, c.rect.y + c.rect.h + 1) << c.text;
        // ...placed by the alignment, and vertically centred.
        const float slack = c.rect.w - static_cast<float>(box.width);
        const float before = static_cast<float>(box.left) - c.rect.x;
        const float expected = c.align == 0 ? slack / 2 : c.align == 1 ? slack : 0;
        EXPECT_NEAR(before, expected, 3) << c.text << " align " << c.align;
        const float middle = static_cast<float>(box.top) + static_cast<float>(box.height) / 2;
        EXPECT_NEAR(middle, c.rect.y + c.rect.h / 2, 3) << c.text;
    }
}

TEST_F(MenuWindowTest, TextWithAnUnknownFontOrNoRoomDrawsSafely) {
    Menu::renderText("Hello", "No Such Font", sf::Color::White, {40, 40, 300, 30}, 0);
    EXPECT_EQ(drawnBox(capture(), {0, 0, static_cast<int>(Width), static_cast<int>(Height)}).width, 0);
    EXPECT_EQ(Menu::fittedTextSize("Hello", "No Such Font", {0, 0, 300, 30}), 0u);
    for (const Rectangle rect : {Rectangle{40, 40, 0, 0}, Rectangle{40, 40, -10, -10}})
        EXPECT_EQ(Menu::fittedTextSize("Hello", "Anton-Regular", rect), Menu::MinimumTextSize);
    Menu::renderText("Hello", "Anton-Regular", sf::Color::White, {40, 40, 0, 0}, 0);
}

class PreviewWindowTest : public MenuWindowTest {
protected:
    static Player skinOnly() {
        Player fighter;
        fighter.resolveMoves();
        return fighter;
    }
};

TEST_F(PreviewWindowTest, ShowsSkyGroundAndFighterInsideTheCell) {
    Player fighter = skinOnly();
    ASSERT_FALSE(fighter.clothing.empty()) << "the shipped skin is missing";
    const Rectangle cell{100, 100, 160, 120};
    Menu::renderPlayer(fighter, fighter.getRealBoundingBox(), cell);
    const sf::Image image = capture();
    EXPECT_EQ(image.getPixel(102, 102), Sky);
    EXPECT_EQ(image.getPixel(257, 102), Sky);
    EXPECT_EQ(image.getPixel(102, 217), Ground);
    EXPECT_EQ(image.getPixel(257, 217), Ground);
    EXPECT_EQ(image.getPixel(98, 150), sf::Color::Black);
    EXPECT_EQ(image.getPixel(262, 150), sf::Color::Black);
    EXPECT_EQ(image.getPixel(180, 98), sf::Color::Black);
    EXPECT_EQ(image.getPixel(180, 222), sf::Color::Black);
    // The fighter stands mid-cell: its column holds pixels of neither sky nor ground.
    int body = 0;
    for (unsigned y = 100; y < 220; y++) {
        const sf::Color c = image.getPixel(180, y);
        body += c != Sky && c != Ground;
    }
    EXPECT_GT(body, 30);
    // The camera keeps the preview's framing.
    EXPECT_NEAR(g::video.camera.w / g::video.camera.h, 160.0 / 120.0, 1e-4);
}

TEST_F(PreviewWindowTest, KeepsOneOffscreenTargetThatOnlyGrows) {
    Player fighter = skinOnly();
    const Rectangle frame = fighter.getRealBoundingBox();
    Menu::renderPlayer(fighter, frame, {0, 0, 64, 64});
    const sf::RenderTexture* target = Menu::previewTarget();
    ASSERT_NE(target, nullptr);
    const sf::Vector2u size = target->getSize();
    EXPECT_GE(size.x, 64u);
    EXPECT_GE(size.y, 64u);
    for (int i = 0; i < 5; i++)
        Menu::renderPlayer(fighter, frame, {static_cast<float>(64 * i), 200, 64, 48});
    EXPECT_EQ(Menu::previewTarget(), target);
    EXPECT_EQ(target->getSize(), size);
    Menu::renderPlayer(fighter, frame, {0, 0, static_cast<float>(size.x + 10), 40});
    EXPECT_EQ(target->getSize(), sf::Vector2u(size.x + 10, size.y));
    // A small cell after a large one still shows only its own picture.
    blank();
    Menu::renderPlayer(fighter, frame, {300, 300, 40, 40});
    const sf::Image image = capture();
    EXPECT_EQ(image.getPixel(301, 301), Sky);
    EXPECT_EQ(image.getPixel(301, 338), Ground);
}

TEST_F(PreviewWindowTest, BadFramesAndCellsDrawNothing) {
    Player fighter; // no animations, no clothing
    const Rectangle cells[] = {{10, 10, 0, 0}, {10, 10, -40, 40}, {10, 10, 40, -40}};
    for (const Rectangle cell : cells)
        Menu::renderPlayer(fighter, {0, 80, 40, 80}, cell);
    Menu::renderPlayer(fighter, {0, 80, -100, -100}, {10, 10, 40, 40});
    EXPECT_EQ(drawnBox(capture(), {0, 0, 100, 100}).width, 0);
    // A fighter with nothing to wear still gets its sky and ground.
    Menu::renderPlayer(fighter, Option(0, fighter, {}).bounds, {10, 10, 40, 40});
    EXPECT_EQ(capture().getPixel(11, 11), Sky);
}

TEST_F(PreviewWindowTest, TableDrawsFighterOptionsInTheirCells) {
    Player fighter = skinOnly();
    std::vector<Option> grid;
    for (int i = 0; i < 6; i++)
        grid.emplace_back(i, fighter, Rectangle{});
    grid[4] = Option(); // an empty slot
    int selection = 0;
    Menu::Table(grid, 3, false, &selection, 0, {0, 0, 300, 200}, 100);
    const sf::Image image = capture();
    EXPECT_EQ(image.getPixel(102, 2), Sky);                // cell 1
    EXPECT_EQ(image.getPixel(202, 197), Ground);           // cell 5
    EXPECT_EQ(image.getPixel(150, 150), sf::Color::Black); // the blank cell 4
    EXPECT_EQ(image.getPixel(50, 101), sf::Color::Yellow); // outline under cell 0
}
// The picture in `cell` (whole pixels) is, pixel for pixel, the one just rendered off screen.
void expectShowsRenderedPicture(const sf::Image& window, sf::IntRect cell) {
    const sf::RenderTexture* target = Menu::previewTarget();
    ASSERT_NE(target, nullptr);
    const sf::Image rendered = target->getTexture().copyToImage();
    int wrong = 0;
    for (int y = 0; y < cell.height; y++)
        for (int x = 0; x < cell.width; x++)
            wrong +=
                window.getPixel(static_cast<unsigned>(cell.left + x), static_cast<unsigned>(cell.top + y)) !=
                rendered.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
    EXPECT_EQ(wrong, 0);
}

TEST_F(PreviewWindowTest, StoredPicturesAreTheRenderedOnesAndFollowEveryChange) {
    Player fighter = skinOnly();
    ASSERT_FALSE(fighter.clothing.empty());
    const Rectangle frame = fighter.getRealBoundingBox();
    const Rectangle cell{100, 100, 64, 96};
    const sf::IntRect pixels(100, 100, 64, 96);
    Menu::clearPreviewCache();
    // A picture is stored the second time it is drawn: one drawn once (a moving preview) is not.
    Menu::renderPlayer(fighter, frame, cell);
    EXPECT_EQ(Menu::storedPreviews(), 0u);
    blank();
    Menu::renderPlayer(fighter, frame, cell);
    const sf::Image first = capture();
    expectShowsRenderedPicture(first, pixels);
    EXPECT_EQ(Menu::storedPreviews(), 1u);

    // Drawn again from the store: the same picture, nothing rendered anew.
    blank();
    Menu::renderPlayer(fighter, frame, cell);
    const sf::Image again = capture();
    EXPECT_EQ(Menu::storedPreviews(), 1u);
    int differ = 0;
    for (int y = 0; y < pixels.height; y++)
        for (int x = 0; x < pixels.width; x++)
            differ += again.getPixel(100u + x, 100u + y) != first.getPixel(100u + x, 100u + y);
    EXPECT_EQ(differ, 0);

    // A new tint, gaze or cell size is a new picture, never the stored one.
    fighter.clothing[0].color = sf::Color(255, 0, 0);
    for (int time = 0; time < 2; time++) {
        blank();
        Menu::renderPlayer(fighter, frame, cell);
        expectShowsRenderedPicture(capture(), pixels);
    }
    EXPECT_EQ(Menu::storedPreviews(), 2u);
    fighter.state.lookAngle += 3.14159f;
    Menu::renderPlayer(fighter, frame, cell);
    Menu::renderPlayer(fighter, frame, cell);
    EXPECT_EQ(Menu::storedPreviews(), 3u);
    for (int time = 0; time < 2; time++) {
        blank();
        Menu::renderPlayer(fighter, frame, {300, 100, 50, 70});
        expectShowsRenderedPicture(capture(), {300, 100, 50, 70});
    }
    EXPECT_EQ(Menu::storedPreviews(), 4u);
}

TEST_F(PreviewWindowTest, AFullStoreMakesRoomAndStillShowsTheRightPictures) {
    Player fighter = skinOnly();
    const Rectangle frame = fighter.getRealBoundingBox();
    Menu::clearPreviewCache();
    // More tints than the store keeps, as a preview that changes every frame would make.
    for (int i = 0; i < 600; i++) {
        fighter.clothing[0].color = sf::Color(static_cast<sf::Uint8>(i), static_cast<sf::Uint8>(i / 256), 90);
        Menu::renderPlayer(fighter, frame, {10, 10, 40, 40});
        Menu::renderPlayer(fighter, frame, {10, 10, 40, 40});
        if (i % 150 == 149) expectShowsRenderedPicture(capture(), {10, 10, 40, 40});
    }
    EXPECT_LE(Menu::storedPreviews(), 512u);
    EXPECT_GT(Menu::storedPreviews(), 0u);
}
} // namespace
