/*
 * Turns each seat's saved bindings into key names and draws them as a band along the bottom of a
 * render target, in window pixels. keyOf looks up one name, menuKeys puts the names into a line
 * per seat, and drawHintBar paints the band, a one-pixel rule on its top edge and then the text.
 */
#include "ui/hint_bar.h"

#include "input/input_interpreter.h"
#include "services/save.h"
#include "ui/menu_draw.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/View.hpp>

namespace {
const sf::Color Band(12, 12, 20, 235);
const sf::Color Rule(110, 110, 130);
const sf::Color Words(230, 230, 230);
// Room left around the text inside the band.
constexpr float Margin = 4;
} // namespace

std::string HintBar::keyOf(int seat, int button) {
    // Only seats 0 to 3 and buttons below Button::Total are looked up; anything else answers the
    // dash.
    if (seat < 0 || seat > 3 || button < 0 || button >= Button::Total) return "—";
    const Button::Config bindings = g::save.getButtonConfig(seat);
    return g::input.buttonName(bindings.index, bindings.button[button]);
}

std::string HintBar::menuKeys(int seats, const std::string& choose, const std::string& back) {
    std::string text;
    for (int seat = 0; seat < seats && seat < 4; seat++) {
        // One seat gets no prefix; with several, each later seat follows after six spaces: "P1:
        // ... back      P2: ...".
        if (seats > 1) text += (seat > 0 ? "      P" : "P") + std::to_string(seat + 1) + ": ";
        text += keyOf(seat, Button::Up) + " / " + keyOf(seat, Button::Down) + " move   " +
                keyOf(seat, Button::B) + " " + choose + "   " + keyOf(seat, Button::D) + " " + back;
    }
    return text;
}

void drawHintBar(sf::RenderTarget& target, const std::string& text) {
    // Window pixels, whatever view the screen left behind.
    const sf::View previous = target.getView();
    target.setView(target.getDefaultView());
    const float width = static_cast<float>(target.getSize().x);
    const float top = static_cast<float>(target.getSize().y) - HintBar::Height;
    sf::RectangleShape band({width, HintBar::Height});
    band.setPosition(0, top);
    band.setFillColor(Band);
    target.draw(band);
    sf::RectangleShape rule({width, 1});
    rule.setPosition(0, top);
    rule.setFillColor(Rule);
    target.draw(rule);
    // The box is inset by Margin vertically and by twice Margin on each side: a 1280-wide window
    // gives x 8, width 1264 and height 26.
    const Rectangle room{Margin * 2, top + Margin, width - Margin * 4, HintBar::Height - Margin * 2};
    Menu::drawText(target, text, "Anton-Regular", Words, room, 0);
    target.setView(previous);
}
