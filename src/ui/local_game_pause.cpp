/*
 * Runs the two-row pause menu of a local match: `update` reads the keys of each seat in play and
 * the mouse, moves `selection` and reports whether to stay open, resume or leave, while `draw`
 * dims the window and paints a panel, the title and the rows. Both place the rows through
 * `rowArea`, so the pointer hits exactly what is drawn. `selection` and `title` are the only
 * state, held by the overlay object across frames.
 */
#include "ui/local_game_pause.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/hint_bar.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Keyboard.hpp>

namespace {
constexpr int Keyboard = ControllerSlot::Keyboard;
constexpr int Mouse = ControllerSlot::Mouse;
constexpr float RowWidth = 320;
constexpr float RowHeight = 48;
// Indexed by Row, so Labels[Resume] and Labels[Leave] stay paired with the values `update`
// returns.
const char* const Labels[PauseOverlay::Rows] = {"Resume", "Leave Match"};

bool pressedBy(const Button::Config& bindings, int button) {
    return g::input.pressed(bindings.index, bindings.button[button]);
}

void drawCentred(const char* label, const sf::Font& font, unsigned size, sf::Color colour, Rectangle area) {
    sf::Text text(label, font, size);
    text.setFillColor(colour);
    text.setOutlineColor(sf::Color::Black);
    text.setOutlineThickness(1);
    const sf::FloatRect bounds = text.getGlobalBounds();
    // Subtracting bounds.left and bounds.top cancels the offset SFML puts between a text's origin
    // and its ink, so the visible glyphs are centred; a 100-pixel-wide label in a 320-pixel row
    // starts 110 pixels in.
    text.setPosition(area.x + (area.w - bounds.width) / 2 - bounds.left,
                     area.y + (area.h - bounds.height) / 2 - bounds.top);
    g::video.draw(text);
}
} // namespace

Rectangle PauseOverlay::rowArea(int row, sf::Vector2u window) {
    const float x = (static_cast<float>(window.x) - RowWidth) / 2;
    // Rows are centred across the window, the first starting at its vertical middle: in a 1280x720
    // window row 0 is at (480, 360) and row 1 at (480, 408).
    const float y = static_cast<float>(window.y) / 2 + static_cast<float>(row) * RowHeight;
    return Rectangle{x, y, RowWidth, RowHeight};
}

PauseOverlay::Choice PauseOverlay::update(int seats) {
    // Checked before any seat, so Escape wins over a B pressed the same frame.
    if (g::input.pressed(Keyboard, sf::Keyboard::Escape)) return Choice::Resume;
    bool chosen = false;
    for (int seat = 0; seat < seats; seat++) {
        const Button::Config bindings = g::save.getButtonConfig(seat);
        // Returning here skips the remaining seats, so their presses this frame are not read.
        if (pressedBy(bindings, Button::D)) return Choice::Resume;
        if (pressedBy(bindings, Button::Up) || pressedBy(bindings, Button::Down)) {
            // With two rows Up and Down both just toggle, so two seats pressing in the same frame
            // flip it twice and leave the selection where it was.
            selection = 1 - selection;
            g::audio.playSound(g::save.getSound("cycle"), false);
        }
        // B is only remembered here; the pointer pass below can still move the selection, so the
        // row chosen is the one left selected after it.
        chosen = chosen || pressedBy(bindings, Button::B);
    }
    const sf::Vector2u window = g::video.getSize();
    // A resting pointer leaves the rows to the keys; moving or clicking takes them.
    const bool clicked = g::input.pressed(Mouse, sf::Mouse::Left);
    const bool moved = g::input.mouseMovement.x != 0 || g::input.mouseMovement.y != 0;
    for (int row = 0; row < Rows && (clicked || moved); row++) {
        if (!Screen::pointInRectangle(g::input.mousePosition, rowArea(row, window))) continue;
        selection = row;
        // A click outside both rows neither moves the selection nor chooses anything.
        chosen = chosen || clicked;
    }
    if (!chosen) return Choice::Open;
    g::audio.playSound(g::save.getSound("select"), false);
    return selection == Leave ? Choice::Leave : Choice::Resume;
}

void PauseOverlay::draw(int seats) const {
    const sf::Vector2u window = g::video.getSize();
    // The match draws through its own view; going back to the default view puts the overlay in
    // window pixels, the same space `rowArea` and the mouse position use.
    g::video.setView(g::video.getDefaultView());
    sf::RectangleShape dim({static_cast<float>(window.x), static_cast<float>(window.y)});
    dim.setFillColor(sf::Color(0, 0, 0, 160));
    g::video.draw(dim);
    const sf::Font* font = g::save.getFont("Anton-Regular");
    // Without the font only the dimming is drawn, yet `update` still answers input.
    if (font == nullptr) return;
    const Rectangle first = rowArea(0, window);
    // A solid panel keeps the match's own captions from showing through the rows.
    sf::RectangleShape panel({first.w + 48, (Rows + 2) * RowHeight + 24});
    // The panel reaches two rows plus 12 pixels above the first row to hold the title: in a
    // 720-pixel window it spans 252 to 468, and the rows end at 456.
    panel.setPosition(first.x - 24, first.y - 2 * RowHeight - 12);
    panel.setFillColor(sf::Color(16, 16, 16, 240));
    panel.setOutlineColor(sf::Color(200, 200, 200));
    panel.setOutlineThickness(1);
    g::video.draw(panel);
    drawCentred(title, *font, 48, sf::Color::White,
                Rectangle{first.x, first.y - 2 * RowHeight, first.w, 2 * RowHeight});
    for (int row = 0; row < Rows; row++) {
        const Rectangle area = rowArea(row, window);
        const bool selected = row == selection;
        drawCentred(Labels[row], *font, 30, selected ? sf::Color::Yellow : sf::Color::White, area);
        if (!selected) continue;
        sf::RectangleShape outline({area.w, area.h});
        outline.setPosition(area.x, area.y);
        outline.setFillColor(sf::Color::Transparent);
        outline.setOutlineColor(sf::Color::Yellow);
        outline.setOutlineThickness(2);
        g::video.draw(outline);
    }
    // `seats` limits the hint to the seats `update` listens to.
    drawHintBar(g::video, HintBar::menuKeys(seats, "choose", "resume") + "      Escape: resume");
}
