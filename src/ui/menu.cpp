// The option record, selection cycling and the list and table navigator.
#include "ui/menu.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/menu_draw.h"
#include "ui/menu_memory.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/View.hpp>

#include <algorithm>
#include <cmath>

namespace Menu::memory {
float scroll[Entries] = {};
int items[Entries] = {};
int keyboardData[Entries] = {};
int motionData[Entries] = {};
int colorSelect[Entries] = {};
bool pointerLeads[Entries] = {};
} // namespace Menu::memory

namespace Menu {

Option::Option(int id, std::string text, std::string font)
    : id(id), kind(TextKind), text(std::move(text)), font(std::move(font)) {}

Option::Option(int id, Player player, Rectangle bounds)
    : id(id), kind(FighterKind), player(std::move(player)), bounds(bounds) {
    if (bounds.w == 0 || bounds.h == 0) this->bounds = this->player.getRealBoundingBox();
}

Option::Option(Option&& other) noexcept
    : id(other.id), kind(other.kind), text(std::move(other.text)), font(std::move(other.font)),
      player(std::move(other.player)), bounds(other.bounds) {
    other = Option();
}

Option& Option::operator=(Option&& other) noexcept {
    if (this == &other) return *this;
    id = other.id;
    kind = other.kind;
    text = std::move(other.text);
    font = std::move(other.font);
    player = std::move(other.player);
    bounds = other.bounds;
    other.id = 0;
    other.kind = Blank;
    other.text.clear();
    other.font.clear();
    other.player = Player();
    other.bounds = Rectangle();
    return *this;
}

} // namespace Menu

void cycleIndex(const std::vector<Menu::Option>& options, int* selection, int step) {
    if (selection == nullptr || options.empty()) return;
    const long long count = static_cast<long long>(options.size());
    const int start = *selection;
    // Wide arithmetic: a selection or step near the int limits must not overflow.
    long long index = start;
    // At most one pass over the whole list: past that, every option was blank.
    for (long long walked = 0; walked <= count; walked++) {
        index += step;
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
        if (index == start && step != 0) break;
        step = step >= 0 ? 1 : -1;
        if (!options[static_cast<size_t>(index)].blank()) break;
    }
    *selection = static_cast<int>(index);
}

namespace {
using Menu::Option;

void playSound(const char* name) {
    g::audio.playSound(g::save.getSound(name), false);
}

bool pressedButton(const Button::Config& bindings, int button) {
    return g::input.pressed(bindings.index, bindings.button[button]);
}

// Whether the player pressed a direction this frame.
bool steered(const Button::Config& bindings) {
    for (const int b : {Button::Up, Button::Down, Button::Left, Button::Right})
        if (pressedButton(bindings, b)) return true;
    return false;
}

// The pointer takes part only on the frame it moves or clicks: one resting over a row must not
// hold the selection against the keys.
bool pointerActive() {
    return g::input.mouseMovement.x != 0 || g::input.mouseMovement.y != 0 || g::input.pressed(9, 0);
}

// One step per press: Up and Down by a row, Left and Right by a cell unless whole rows are selected.
void navigate(const std::vector<Option>& options, int columns, bool rowSelect, int* selection,
              const Button::Config& bindings) {
    if (pressedButton(bindings, Button::Up)) cycleIndex(options, selection, -columns);
    if (pressedButton(bindings, Button::Down)) cycleIndex(options, selection, columns);
    if (rowSelect) {
        *selection -= *selection % columns;
    } else {
        if (pressedButton(bindings, Button::Left)) cycleIndex(options, selection, -1);
        if (pressedButton(bindings, Button::Right)) cycleIndex(options, selection, 1);
    }
    cycleIndex(options, selection, 0);
}

bool inList(const std::vector<Option>& options, int selection) {
    return selection >= 0 && static_cast<size_t>(selection) < options.size();
}

bool anySelectable(const std::vector<Option>& options) {
    return std::any_of(options.begin(), options.end(), [](const Option& o) { return !o.blank(); });
}

// Where the scroll heads: the selected row (or the row under the pointer, while the pointer
// leads) kept mid-area, never past either end of the content.
float scrollTarget(int optionCount, int columns, int selection, Rectangle area, float rowHeight,
                   bool followPointer) {
    const int rows = optionCount / columns;
    const float contentHeight = static_cast<float>(rows) * rowHeight;
    if (!(contentHeight > area.h)) return 0;
    float focus = static_cast<float>(selection) / static_cast<float>(columns);
    const Vector2 mouse = g::input.mousePosition;
    if (followPointer && Screen::pointInRectangle(mouse, area))
        focus = static_cast<float>(rows) * (mouse.y - area.y) / area.h;
    const float bottom = (1 + focus) * rowHeight;
    if (bottom > contentHeight - area.h / 2) return contentHeight - area.h;
    if (bottom > area.h / 2) return bottom - area.h / 2;
    return 0;
}

float easeScroll(float scroll, float target) {
    // A scroll memory that is not a finite number (never written by us) starts over.
    if (!std::isfinite(scroll)) return target;
    if (scroll < target) return std::min(target, scroll + (target - scroll) / 10);
    if (scroll > target) return std::max(target, scroll - (scroll - target) / 10);
    return scroll;
}

// Shows the content rectangle (area moved down by the scroll) inside area and nowhere else.
void clipTo(Rectangle area, float scroll) {
    sf::View view(sf::FloatRect(area.x, area.y + scroll, area.w, area.h));
    const Rectangle ratio = area.getScreenRatio(g::video.pixelSize());
    view.setViewport(sf::FloatRect(ratio.x, ratio.y, ratio.w, ratio.h));
    g::video.setView(view);
}

struct TableLayout {
    int columns;
    bool rowSelect;
    Rectangle area;
    float rowHeight;

    Rectangle cell(int index) const {
        const float width = area.w / static_cast<float>(columns);
        return {area.x + static_cast<float>(index % columns) * width,
                area.y + static_cast<float>(index / columns) * rowHeight, width, rowHeight};
    }
    // The outline of the selection: its cell, or its whole row.
    Rectangle highlight(int selection) const {
        const Rectangle c = cell(selection);
        return rowSelect ? Rectangle{area.x, c.y, area.w, rowHeight} : c;
    }
    int selectionOf(int index) const { return rowSelect ? index - index % columns : index; }
};

// A pointer that moves or clicks over a non-blank cell selects it, and a left click chooses it.
// Positions are content positions: the pointer is moved down by the scroll offset.
bool pointerPass(const std::vector<Option>& options, const TableLayout& layout, int* selection, float scroll) {
    const Vector2 mouse = g::input.mousePosition;
    // Only a pointer over the visible area counts: rows scrolled out of sight lie outside it.
    if (!pointerActive() || !Screen::pointInRectangle(mouse, layout.area)) return false;
    const Vector2 contentMouse(mouse.x, mouse.y + scroll);
    bool clicked = false;
    for (int i = 0; i < static_cast<int>(options.size()); i++) {
        if (options[i].blank() || !Screen::pointInRectangle(contentMouse, layout.cell(i))) continue;
        *selection = layout.selectionOf(i);
        clicked = clicked || g::input.pressed(9, 0);
    }
    return clicked;
}

// Every option in its cell, the selected one in yellow.
void drawCells(std::vector<Option>& options, const TableLayout& layout, int selection) {
    for (int i = 0; i < static_cast<int>(options.size()); i++) {
        Option& option = options[i];
        const Rectangle cell = layout.cell(i);
        const sf::Color colour = selection == layout.selectionOf(i) ? sf::Color::Yellow : sf::Color::White;
        if (option.kind == Option::TextKind) {
            // A text shrunk to fit its cell keeps a gap to the next cell's, or a row of labels
            // in a grid reads as one word.
            const float gap = std::min(6.f, cell.w / 10);
            Menu::renderText(option.text, option.font, colour, Rectangle{cell.x + gap, cell.y, cell.w - 2 * gap, cell.h},
                             0);
        }
        else if (option.kind == Option::FighterKind)
            Menu::drawPreview(g::video, option.player, option.bounds, cell);
    }
}

void drawHighlight(const TableLayout& layout, int selection) {
    sf::RectangleShape outline = layout.highlight(selection);
    outline.setFillColor(sf::Color::Transparent);
    outline.setOutlineColor(sf::Color::Yellow);
    outline.setOutlineThickness(2);
    g::video.draw(outline);
}

bool usable(Rectangle area, float rowHeight) {
    return area.w > 0 && area.h > 0 && rowHeight > 0 && std::isfinite(area.x) && std::isfinite(area.y) &&
           std::isfinite(area.w) && std::isfinite(area.h) && std::isfinite(rowHeight);
}
} // namespace

namespace Menu {

int Table(std::vector<Option> options, int columns, bool rowSelect, int* selection, int player,
          Rectangle area, float rowHeight) {
    if (selection == nullptr) return Open;
    columns = std::max(columns, 1);
    const Button::Config bindings = g::save.getButtonConfig(player);
    const int start = *selection;
    int result = Open;

    navigate(options, columns, rowSelect, selection, bindings);
    // Nothing to choose in a list of blanks: B leaves it open, D still goes back.
    if (pressedButton(bindings, Button::B) && anySelectable(options))
        result = Chosen;
    else if (pressedButton(bindings, Button::D))
        result = Back;

    float& scroll = memory::of(memory::scroll, player);
    int& items = memory::of(memory::items, player);
    bool& pointerLeads = memory::of(memory::pointerLeads, player);
    if (steered(bindings)) pointerLeads = false;
    const int count = static_cast<int>(options.size());
    if (items != count) {
        items = count;
        scroll = 0;
    }
    const TableLayout layout{columns, rowSelect, area, rowHeight};
    if (usable(area, rowHeight)) {
        if (pointerActive() && Screen::pointInRectangle(g::input.mousePosition, area)) pointerLeads = true;
        scroll = easeScroll(scroll, scrollTarget(count, columns, *selection, area, rowHeight, pointerLeads));
        if (pointerPass(options, layout, selection, scroll)) result = Chosen;
        // Only the drawing needs the window; the navigation above works without one.
        if (g::video.isOpen()) {
            clipTo(area, scroll);
            drawCells(options, layout, *selection);
            if (inList(options, *selection)) drawHighlight(layout, *selection);
            g::video.setView(g::video.getDefaultView());
        }
    }

    if (*selection != start) playSound("cycle");
    if (result == Chosen) playSound("select");
    return result;
}

int List(std::vector<Option> options, int* selection, int player, Rectangle area, float rowHeight) {
    return Table(std::move(options), 1, true, selection, player, area, rowHeight);
}

} // namespace Menu
