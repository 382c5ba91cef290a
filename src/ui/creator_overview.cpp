// What a column shows besides its menus: the highlighted fighter whole under the slot grid, the
// marks on slots that hold no saved fighter or cannot fight, a confirmed fighter, a move whose
// file is gone, and where the message line sits.
#include "ui/creator.h"

#include "model/base_fighter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/creator_tools.h"
#include "ui/hint_bar.h"

#include <SFML/Graphics/RectangleShape.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr float GridRowHeight = 64;
constexpr int GridColumns = 5;
constexpr float GridHeight = 6 * GridRowHeight; // the 30 slots without scrolling
// Room over the grid for the column's status, and the least room worth an overview.
constexpr float HeaderHeight = 26;
constexpr float LeastOverview = 160;
constexpr float ComputerRowHeight = 44;
constexpr float ToastHeight = 40;
constexpr float OverviewLine = 22;
const sf::Color Refused(255, 110, 100);
const sf::Color Confirmed(90, 230, 110);

// An outline inside `r`, `inset` pixels in from its edges.
void frameRect(Rectangle r, sf::Color colour, float thickness, float inset = 0) {
    const float in = inset + thickness;
    sf::RectangleShape shape({r.w - 2 * in, r.h - 2 * in});
    shape.setPosition(r.x + in, r.y + in);
    shape.setFillColor(sf::Color::Transparent);
    shape.setOutlineColor(colour);
    shape.setOutlineThickness(thickness);
    g::video.draw(shape);
}

// The bottom of a column that is not under the hint bar.
float columnBottom() {
    return static_cast<float>(g::video.getSize().y) - HintBar::Height - 4;
}
} // namespace

Rectangle Creator::getGridDiv() const {
    const Rectangle d = getDiv();
    // A short window keeps the grid over the whole column, scrolling as before.
    if (d.h - HeaderHeight - GridHeight < LeastOverview) return d;
    return {d.x, d.y + HeaderHeight, d.w, GridHeight};
}

Rectangle Creator::getOverviewDiv() const {
    const Rectangle grid = getGridDiv();
    const float top = grid.y + grid.h + 8;
    const float bottom = columnBottom() - ComputerRowHeight;
    if (bottom - top < LeastOverview / 2) return {grid.x, top, grid.w, 0};
    return {grid.x, top, grid.w, bottom - top};
}

Rectangle Creator::getToastDiv() const {
    const Rectangle d = getDiv();
    return {d.x, columnBottom() - ComputerRowHeight - ToastHeight, d.w, ToastHeight};
}

std::vector<std::string> Creator::findGridMarks() {
    std::vector<std::string> marks(SlotCount);
    for (int slot = 0; slot < SlotCount; slot++) {
        const std::string& problem = g::save.slotProblems[static_cast<size_t>(slot)];
        if (problem == SaveManager::LostSlot)
            marks[static_cast<size_t>(slot)] = "file lost";
        else if (!problem.empty())
            marks[static_cast<size_t>(slot)] = "file damaged";
        else if (!BaseFighter::whatIsMissing(g::save.getPlayerConfig(slot), g::save.animationSource).empty())
            marks[static_cast<size_t>(slot)] = "cannot fight";
    }
    return marks;
}

void Creator::drawGridMarks(Rectangle grid) const {
    // Marks need the cells where the table drew them: only an unscrolled grid has them there.
    if (grid.h < GridHeight) return;
    const float width = grid.w / GridColumns;
    for (int slot = 0; slot < SlotCount && slot < static_cast<int>(gridMarks.size()); slot++) {
        const std::string& mark = gridMarks[static_cast<size_t>(slot)];
        if (mark.empty()) continue;
        const Rectangle cell{grid.x + static_cast<float>(slot % GridColumns) * width,
                             grid.y + static_cast<float>(slot / GridColumns) * GridRowHeight, width,
                             GridRowHeight};
        // Inside the cell, clear of the highlight drawn around its edge.
        frameRect(cell, Refused, 2, 4);
        Menu::renderText(mark, CreatorTools::MenuFont, Refused, {cell.x + 4, cell.y + cell.h - 20, cell.w - 8, 16}, 0);
    }
}

void Creator::drawOverview(Rectangle rect, int slot) const {
    if (rect.h <= 0 || slot < 0 || slot >= SlotCount) return;
    const Rectangle figure{rect.x, rect.y, rect.w * 0.4f, rect.h};
    Player whole = fighter;
    const Rectangle bounds = whole.getRealBoundingBox();
    Menu::renderPlayer(std::move(whole), bounds, figure);

    const Player::Config& config = fighter.config;
    const Rectangle text{rect.x + figure.w + 8, rect.y, rect.w - figure.w - 8, rect.h};
    float y = text.y;
    const auto line = [&](const std::string& words, sf::Color colour, const char* font = CreatorTools::MenuFont) {
        if (y + OverviewLine > text.y + text.h) return false;
        Menu::renderText(words, font, colour, {text.x, y, text.w, OverviewLine}, -1);
        y += OverviewLine;
        return true;
    };
    std::string title = config.getName();
    if (title.empty()) title = config == BaseFighter::make() ? "new fighter" : "Slot " + std::to_string(slot + 1);
    line(title, sf::Color::Yellow);
    const int points = config.calculatePoints(g::save.animationSource);
    line(std::to_string(points) + " / " + std::to_string(PointBudget) + " points",
         points > PointBudget ? Refused : sf::Color::White);
    const std::string& problem = g::save.slotProblems[static_cast<size_t>(slot)];
    if (!problem.empty()) line("slot file: " + problem, Refused);
    const std::vector<std::string> missing = BaseFighter::whatIsMissing(config, g::save.animationSource);
    if (!missing.empty()) line("cannot fight: " + missing.front(), Refused);

    // The custom moves with their motions, the motion in the keypad font: the ones entered with
    // a motion first, then the plain buttons; two columns where the width allows.
    std::vector<int> moves;
    for (int s = Move::Custom00; s < Move::Total; s++)
        if (!config.moves[s].empty()) moves.push_back(s);
    std::stable_partition(moves.begin(), moves.end(),
                          [&](int s) { return Player::Config::motionEffort(config.motions[s]) > 1; });
    const int columns = text.w >= 300 ? 2 : 1;
    const float columnWidth = text.w / static_cast<float>(columns);
    const int rows = static_cast<int>((text.y + text.h - y) / OverviewLine);
    const int room = rows * columns;
    const int count = static_cast<int>(moves.size());
    const int shown = count > room ? std::max(room - 1, 0) : count;
    const float motionWidth = columnWidth * 0.4f;
    for (int i = 0; i < shown; i++) {
        const int s = moves[static_cast<size_t>(i)];
        const float x = text.x + columnWidth * static_cast<float>(i / std::max(rows, 1));
        const float rowY = y + OverviewLine * static_cast<float>(i % std::max(rows, 1));
        Menu::renderText(config.motions[s], CreatorTools::MotionFont, sf::Color::White,
                         {x, rowY, motionWidth - 4, OverviewLine}, -1);
        Menu::renderText(config.moves[s], CreatorTools::MenuFont, sf::Color(200, 200, 200),
                         {x + motionWidth, rowY, columnWidth - motionWidth - 6, OverviewLine}, -1);
    }
    if (shown < count) {
        const float x = text.x + columnWidth * static_cast<float>(columns - 1);
        Menu::renderText("+" + std::to_string(count - shown) + " more", CreatorTools::MenuFont,
                         sf::Color(200, 200, 200), {x, y + OverviewLine * static_cast<float>(rows - 1), columnWidth, OverviewLine},
                         -1);
    }
}

void Creator::drawReady() const {
    const Rectangle d = getDiv();
    frameRect(d, Confirmed, 4);
    // A band, not a read-out: the fighter is chosen, and the band says how to take it back.
    const Rectangle band{d.x + 4, d.y + 30, d.w - 8, 48};
    sf::RectangleShape shape({band.w, band.h});
    shape.setPosition(band.x, band.y);
    shape.setFillColor(sf::Color(20, 90, 40, 225));
    g::video.draw(shape);
    const std::string name = fighter.config.getName();
    Menu::renderText("READY" + (name.empty() ? std::string() : ": " + name), CreatorTools::MenuFont,
                     sf::Color::White, {band.x + 8, band.y + 2, band.w - 16, 28}, 0);
    Menu::renderText(HintBar::keyOf(fighter.seat, Button::Taunt) + " takes it back", CreatorTools::MenuFont,
                     sf::Color(200, 240, 200), {band.x + 8, band.y + 28, band.w - 16, 18}, 0);
}

void Creator::drawMissingMove(Rectangle rect, int slot) const {
    const std::string words = std::string(Move::String[slot]) + " move \"" + fighter.config.moves[slot] + "\"";
    Menu::renderText(words, CreatorTools::MenuFont, Refused, {rect.x + 16, rect.y + 16, rect.w - 32, 24}, -1);
    Menu::renderText("missing: its file is gone or damaged", CreatorTools::MenuFont, Refused,
                     {rect.x + 16, rect.y + 40, rect.w - 32, 24}, -1);
}
