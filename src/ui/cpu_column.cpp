/*
 * Runs the computer's column of the character select, one update call per frame, reading the
 * seat's keys and the mouse and then drawing the column. clickedThird splits a row into thirds, so
 * a click on a side third steps the value, and any click on the confirm row confirms. Once ready
 * is set, update stops reading input and only draws, in green. resolvedSlot turns the Random
 * choice into a saved slot drawn from a seed. levelStrip is a separate, self-contained row that
 * hands a seat to the computer.
 */
#include "ui/cpu_column.h"

#include "fight/cpu_level.h"
#include "input/input_interpreter.h"
#include "services/save.h"
#include "ui/creator.h"
#include "ui/creator_tools.h"
#include "ui/menu.h"

#include <SFML/Graphics/Color.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {
const char* const Font = CreatorTools::MenuFont;

// A slot counts as saved when it holds anything a fighter is made of.
bool saved(int slot) {
    // Compares against a default-built config, so any field that differs from the default makes
    // the slot count as saved.
    return !(g::save.getPlayerConfig(slot) == Player::Config());
}

// Which third of `row` the pointer is in when the left button went down this frame: -1, 0 or 1,
// or 2 when there was no click on the row.
int clickedThird(Rectangle row) {
    const Vector2 mouse = g::input.mousePosition;
    // Needs both a press this frame and the pointer inside the row; otherwise it returns 2, which
    // every caller treats as no click.
    if (!g::input.pressed(ControllerSlot::Mouse, 0) || !Screen::pointInRectangle(mouse, row)) return 2;
    const float third = row.w / 3;
    if (mouse.x < row.x + third) return -1;
    // On a 300-wide row starting at x 0, x below 100 gives −1, x of 200 and above gives 1, and
    // anything between gives 0.
    if (mouse.x >= row.x + 2 * third) return 1;
    return 0;
}
} // namespace

std::string CpuColumn::levelText(int level) {
    const CpuLevel skill = CpuLevel::of(level);
    return "reacts in " + std::to_string(skill.reaction) + " frames, blocks " +
           std::to_string(skill.blockRate) + " %, chains " + std::to_string(skill.comboLength);
}

int CpuColumn::levelStrip(Rectangle row, int level) {
    const int third = clickedThird(row);
    if (third == -1 || third == 1)
        level = ((level + third) % (CpuLevel::Highest + 1) + CpuLevel::Highest + 1) % (CpuLevel::Highest + 1);
    const std::string text = level == 0 ? "Computer: off" : "Computer level " + std::to_string(level);
    Menu::renderText("< " + text + " >", Font, level == 0 ? sf::Color(160, 160, 160) : sf::Color::Cyan, row,
                     0);
    return level;
}

Rectangle CpuColumn::fighterRow() const {
    // Each row is one and a half font heights tall. The fighter row starts one row below the
    // area's middle: the top half holds the fighter, and the row at the middle holds the title.
    const float h = static_cast<float>(Menu::fontHeight) * 1.5f;
    return {area.x, area.y + area.h / 2 + h, area.w, h};
}

Rectangle CpuColumn::levelRow() const {
    const Rectangle f = fighterRow();
    return {f.x, f.y + f.h, f.w, f.h};
}

Rectangle CpuColumn::confirmRow() const {
    const Rectangle l = levelRow();
    // Skips one row after the level row, which update fills with levelText.
    return {l.x, l.y + 2 * l.h, l.w, l.h};
}

void CpuColumn::stepSlot(int step) {
    // Random, then the slots 0..SlotCount-1, wrapping around.
    const int count = Creator::SlotCount + 1;
    // Shifts slot up by one so Random (−1) becomes 0, wraps over SlotCount + 1 values, then shifts
    // back. With 30 slots, −1 from Random gives 29, and +1 from slot 29 gives Random.
    slot = ((slot + 1 + step) % count + count) % count - 1;
}

void CpuColumn::stepLevel(int step) {
    // Unlike the slot, the level stops at Lowest and Highest instead of wrapping.
    level = std::clamp(level + step, CpuLevel::Lowest, CpuLevel::Highest);
}

int CpuColumn::resolvedSlot(uint64_t seed) const {
    if (slot != Random) return slot;
    std::vector<int> slots;
    for (int s = 0; s < Creator::SlotCount; s++)
        if (saved(s)) slots.push_back(s);
    if (slots.empty()) return 0;
    // The same seed and the same saves give the same slot. For example, saved slots 2, 5 and 9
    // with seed 7 give slots[1], which is 5.
    return slots[static_cast<size_t>(seed % slots.size())];
}

void CpuColumn::update(bool keysActive) {
    if (!ready) {
        if (keysActive) {
            // Keys and mouse clicks can both act in the same frame; the key steps are applied
            // first.
            if (CreatorTools::seatPressed(seat, Button::Left)) stepSlot(-1);
            if (CreatorTools::seatPressed(seat, Button::Right)) stepSlot(1);
            if (CreatorTools::seatPressed(seat, Button::Up)) stepLevel(1);
            if (CreatorTools::seatPressed(seat, Button::Down)) stepLevel(-1);
            if (CreatorTools::seatPressed(seat, Button::B)) ready = true;
        }
        const int f = clickedThird(fighterRow());
        if (f == -1 || f == 1) stepSlot(f);
        const int l = clickedThird(levelRow());
        if (l == -1 || l == 1) stepLevel(l);
        if (clickedThird(confirmRow()) != 2) ready = true;
    }

    // Grey marks a column whose keys are inactive; green replaces the colour once the column is
    // ready.
    const sf::Color idle = keysActive ? sf::Color::White : sf::Color(160, 160, 160);
    const sf::Color colour = ready ? sf::Color::Green : idle;
    const float h = static_cast<float>(Menu::fontHeight) * 1.5f;
    Menu::renderText(title, Font, colour, {area.x, area.y + area.h / 2, area.w, h}, 0);
    const Rectangle top{area.x, area.y, area.w, area.h / 2};
    if (slot == Random) {
        Menu::renderText("?", Font, colour, top, 0);
    } else {
        // Builds a temporary Player each frame only to draw the slot's saved config.
        Player fighter;
        fighter.setConfig(g::save.getPlayerConfig(slot));
        Menu::renderPlayer(fighter, fighter.getRealBoundingBox(), top);
    }
    // Slots are shown one-based, so slot 0 reads "Slot 1".
    const std::string name = slot == Random ? "Random" : "Slot " + std::to_string(slot + 1);
    Menu::renderText("< " + name + " >", Font, colour, fighterRow(), 0);
    Menu::renderText("< Level " + std::to_string(level) + " >", Font, colour, levelRow(), 0);
    const Rectangle l = levelRow();
    // The level description fills the row between the level and confirm rows at 0.7 of a row's
    // height, always in the idle colour.
    Menu::renderText(levelText(level), Font, idle, {l.x, l.y + l.h, l.w, l.h * 0.7f}, 0);
    Menu::renderText(ready ? "Ready" : "Confirm", Font, ready ? sf::Color::Green : sf::Color::Yellow,
                     confirmRow(), 0);
}
