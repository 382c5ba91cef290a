// Where a creator draws (its column of the window) and its two own drawings: the points bar
// and the frame data of the fighter's current move.
#include "ui/creator.h"

#include "services/render_instance.h"
#include "services/save.h"
#include "ui/creator_tools.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

// Splits the window width evenly among playerCount columns, picks the seat's column and keeps a 16
// px margin on every side. Example: a 1280x720 window, 2 players, seat 1: width 640, giving {656,
// 16, 608, 688}. A negative seat falls into column 0.
Rectangle Creator::getDiv() const {
    const sf::Vector2u size = g::video.getSize();
    // Before the character select has set them, a creator owns the whole window.
    const float columns = static_cast<float>(std::max(playerCount, 1));
    const float column = static_cast<float>(std::max(fighter.seat, 0));
    const float width = static_cast<float>(size.x) / columns;
    return {16 + width * column, 16, width - 32, static_cast<float>(size.y) - 32};
}

// Top half of the column, full width.
Rectangle Creator::getPlayerDiv() const {
    const Rectangle d = getDiv();
    return {d.x, d.y, d.w, d.h / 2};
}

// Bottom half of the column, directly under getPlayerDiv.
Rectangle Creator::getMenuDiv() const {
    const Rectangle d = getDiv();
    return {d.x, d.y + d.h / 2, d.w, d.h / 2};
}

// Left half of the top half, overlapping the left part of getPlayerDiv.
Rectangle Creator::getSubMenuDiv() const {
    const Rectangle d = getDiv();
    return {d.x, d.y, d.w / 2, d.h / 2};
}

namespace {
// One cell per point: cellColour lights cell i when a point count is above i.
constexpr int BarCells = 30;
// Grey for cells beyond both the saved count and the working count.
const sf::Color Unused(26, 26, 26, 255);

// `words` in white on a dark plate centred on `bar`; the plate leaves the cells' top and bottom
// edges showing, so the bar still reads whole around it.
void drawPlate(const std::string& words, Rectangle bar) {
    const sf::Font* font = g::save.getFont(CreatorTools::MenuFont);
    // Without the menu font, nothing is drawn, not even the plate.
    if (!font) return;
    constexpr float PlateHeight = 20;
    sf::Text text(words, *font, 16);
    text.setFillColor(sf::Color::White);
    sf::FloatRect bounds = text.getLocalBounds();
    // Too wide for the bar (a narrow column): smaller, down to a size still read.
    while (bounds.width > bar.w - 12 && text.getCharacterSize() > 9) {
        // Shrinks one size step at a time and measures again; the loop stops at size 9 even if the
        // text is still too wide.
        text.setCharacterSize(text.getCharacterSize() - 1);
        bounds = text.getLocalBounds();
    }
    const float left = bar.x + (bar.w - bounds.width) / 2;
    // The plate is vertically centred in the bar whatever the text size.
    const float top = bar.y + (bar.h - PlateHeight) / 2;
    // 6 px of padding on each side of the text, matched by the left - 6 below.
    sf::RectangleShape plate({bounds.width + 12, PlateHeight});
    plate.setPosition(left - 6, top);
    plate.setFillColor(sf::Color(0, 0, 0, 235));
    g::video.draw(plate);
    // SFML text bounds start at a glyph offset, not at 0, so subtracting left and top puts the
    // visible glyphs where the plate expects them.
    text.setPosition(left - bounds.left, top + (PlateHeight - bounds.height) / 2 - bounds.top);
    g::video.draw(text);
}

// Over budget, every cell pulses red. When points grew, the old count stays white and the added
// points pulse green. Otherwise the new count is white and the removed points pulse red. Example:
// before 10, now 13 gives cells 0 to 9 white, 10 to 12 green, the rest grey.
sf::Color cellColour(int cell, int before, int now, sf::Uint8 pulse) {
    if (now > Creator::PointBudget) return {pulse, 0, 0, 255};
    if (now > before) {
        if (cell < before) return sf::Color::White;
        return cell < now ? sf::Color(0, pulse, 0, 255) : Unused;
    }
    if (cell < now) return sf::Color::White;
    return cell < before ? sf::Color(pulse, 0, 0, 255) : Unused;
}
} // namespace

void Creator::drawPlayerPoints(Rectangle rect) const {
    const Rectangle bar{rect.x + 16, rect.y + rect.h - 48, rect.w - 32, 32};
    // The backup config is the baseline that gains and losses are measured against.
    const int before = backup.calculatePoints(g::save.animationSource);
    const int now = fighter.config.calculatePoints(g::save.animationSource);
    const double t = static_cast<double>(timeSource());
    // Brightness swings between 50 and 250 on a sine of period 1440 timeSource units.
    const auto pulse =
        static_cast<sf::Uint8>(static_cast<int>(150 + 100 * std::sin(std::numbers::pi * t / 720)));

    sf::RectangleShape cell;
    cell.setOutlineColor(sf::Color::Black);
    cell.setOutlineThickness(2);
    // The 2 px outline lies outside each cell, so neighbouring outlines overlap into one dividing
    // line.
    cell.setSize({bar.w / BarCells, 32});
    for (int i = 0; i < BarCells; i++) {
        cell.setPosition(bar.x + bar.w * static_cast<float>(i) / BarCells, bar.y);
        cell.setFillColor(cellColour(i, before, now, pulse));
        g::video.draw(cell);
    }
    // The number on a dark plate of its own reads over white, green, red and grey cells alike.
    const std::string points = std::to_string(now) + " / " + std::to_string(PointBudget);
    // The warning prefix appears only when the working config is over budget.
    drawPlate(now > PointBudget ? "!TOO MANY MOVES! " + points : points, bar);
}

namespace {
constexpr float LineHeight = 16;
constexpr float RequiresGap = 32;
const sf::Color Advantage(152, 150, 255, 255);
const sf::Color Disadvantage(255, 162, 156, 255);
const sf::Color DamageColour(255, 0, 0, 255);

// Zero shows as "+0", like any advantage.
std::string signedNumber(int value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

// Draws one line of the properties and returns its width.
float drawLine(sf::Text& text, const std::string& string, sf::Color colour, float x, float y) {
    text.setString(string);
    text.setFillColor(colour);
    text.setPosition(x, y);
    g::video.draw(text);
    const sf::FloatRect bounds = text.getLocalBounds();
    // The right edge of the drawn text relative to x, used to line the values up after the labels.
    return bounds.left + bounds.width;
}
} // namespace

void Creator::drawMoveProperties(Rectangle rect) const {
    const Rectangle inner{rect.x + 16, rect.y + 16, rect.w - 32, rect.h - 32};
    const int move = fighter.state.moveIndex;
    // A move index outside the table, such as none being played, draws nothing.
    if (move < 0 || move >= Move::Total) return;
    const Animation* animation = g::save.getAnimation(fighter.config.moves[move]);
    const sf::Font* font = g::save.getFont(CreatorTools::MenuFont);
    // An unknown animation name or a missing font leaves the area blank.
    if (!animation || !font) return;

    sf::Text text;
    text.setFont(*font);
    text.setCharacterSize(16);
    text.setOutlineColor(sf::Color(0, 0, 0, 255));
    text.setOutlineThickness(2);

    const int startup = animation->getStartup();
    // A startup of -1 means the animation has no frame data, so only its category is shown.
    const bool hasFrameData = startup != -1;
    // Requires is listed only for a move that names a custom predecessor and allows none of the
    // standard ones.
    const bool needsChain =
        !animation->customFrom.empty() &&
        std::none_of(animation->from.begin(), animation->from.end(), [](bool f) { return f; });

    // Labels first: the values line up after the widest of them.
    std::vector<std::string> labels{"Category: "};
    if (hasFrameData) labels.insert(labels.end(), {"Startup: ", "On Hit: ", "On Block: ", "Damage: "});
    float widest = 0;
    float y = inner.y;
    for (const std::string& label : labels) {
        widest = std::max(widest, drawLine(text, label, sf::Color::White, inner.x, y));
        y += LineHeight;
    }
    // The Requires row sits 32 px below the last label, apart from the frame data.
    const float requiresY = y + RequiresGap;
    if (needsChain)
        widest = std::max(widest, drawLine(text, "Requires: ", sf::Color::White, inner.x, requiresY));

    // The values column starts at the widest label's right edge, so every value shares one x.
    const float x = inner.x + widest;
    y = inner.y;
    const int category = animation->category;
    const bool known = category >= 0 && category < MoveCategory::Total;
    // A category outside the table shows as an empty value.
    drawLine(text, known ? MoveCategory::String[category] : "", sf::Color::White, x, y);
    if (hasFrameData) {
        const int onHit = animation->getOnHit();
        const int onBlock = animation->getOnBlock();
        // Each y += LineHeight steps the value down to its label's row, in the order the labels
        // were drawn.
        drawLine(text, std::to_string(startup), sf::Color::White, x, y += LineHeight);
        drawLine(text, signedNumber(onHit), onHit >= 0 ? Advantage : Disadvantage, x, y += LineHeight);
        drawLine(text, signedNumber(onBlock), onBlock >= 0 ? Advantage : Disadvantage, x, y += LineHeight);
        drawLine(text, std::to_string(animation->getDamage()), DamageColour, x, y += LineHeight);
    }
    if (needsChain) drawLine(text, animation->customFrom, sf::Color::White, x, requiresY);
}
