/*
 * Shows a help page that scrolls and is rebuilt every frame from the current bindings. page puts a
 * heading and one seatLine per seat before the fixed text. frame wraps that page to the window
 * width, applies seat 0's scroll input and draws the wrapped lines from the scroll position down
 * to the hint bar. run drives frame through the frame loop until it answers Leave.
 */
#include "ui/how_to_play.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/options.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
const char* const Font = "Anton-Regular";
constexpr unsigned TextSize = 22;
constexpr unsigned HeadingSize = 28;
constexpr float Margin = 40;
const sf::Color Heading(255, 200, 60);
const sf::Color Body(230, 230, 230);

// One piece of a page line after wrapping, still carrying its heading flag so it keeps its size
// and colour.
struct Wrapped {
    std::string text;
    bool heading;
};

// Breaks each line at spaces so that it fits `width` at its size; without a font, lines stay whole.
std::vector<Wrapped> wrap(const std::vector<HowToPlay::Line>& page, const sf::Font* font, float width) {
    std::vector<Wrapped> out;
    for (const HowToPlay::Line& line : page) {
        if (font == nullptr) {
            out.push_back({line.text, line.heading});
            continue;
        }
        // Measuring at the size the line will be drawn at makes the breaks match what frame draws.
        sf::Text measure("", *font, line.heading ? HeadingSize : TextSize);
        std::istringstream words(line.text);
        std::string word, current;
        while (words >> word) {
            const std::string longer = current.empty() ? word : current + " " + word;
            measure.setString(sf::String::fromUtf8(longer.begin(), longer.end()));
            // A break happens only once current holds something, so a single word wider than the
            // width still gets a line of its own.
            if (!current.empty() && measure.getLocalBounds().width > width) {
                out.push_back({current, line.heading});
                current = word;
            } else {
                current = longer;
            }
        }
        // The remainder is pushed even when empty, so an empty page line stays a blank line.
        out.push_back({current, line.heading});
    }
    return out;
}

// Headings take 14 more pixels than body lines, and frame draws them 10 pixels down inside that
// step, which leaves space above them.
float lineHeight(bool heading) {
    return heading ? 44.f : 30.f;
}
} // namespace

std::string HowToPlay::seatLine(int seat) {
    const std::string player = "Player " + std::to_string(seat + 1);
    const Button::Config bindings = g::save.getButtonConfig(seat);
    // An index of -1 means no controller is bound to the seat, so the line explains how to get one
    // instead of listing keys.
    if (bindings.index == -1)
        return player +
               ": no controller yet. Press a button on a pad at the character select, or choose one in "
               "Options, Controller Settings.";
    using HintBar::keyOf;
    return player + " (" + g::input.controllerName(bindings.index) + "): move " + keyOf(seat, Button::Up) +
           " " + keyOf(seat, Button::Left) + " " + keyOf(seat, Button::Down) + " " +
           keyOf(seat, Button::Right) + ",  A " + keyOf(seat, Button::A) + ",  B " + keyOf(seat, Button::B) +
           ",  C " + keyOf(seat, Button::C) + ",  D " + keyOf(seat, Button::D) + ",  taunt " +
           keyOf(seat, Button::Taunt);
}

std::vector<HowToPlay::Line> HowToPlay::page() {
    std::vector<Line> lines = {{"Your keys", true}};
    for (int seat = 0; seat < 4; seat++)
        lines.push_back({seatLine(seat)});
    const std::vector<Line> rest = {
        {"In every menu Up and Down move, B chooses and D goes back; Escape leaves a screen. The mouse "
         "points "
         "and clicks too."},
        {"Fighting", true},
        {"A is a light attack, B a medium one, C a heavy one and D a special. Hold back to block; hold down "
         "for crouching attacks."},
        {"Special moves take motions, written from where you face: 6 forward, 4 back, 2 down, 8 up. 236A is "
         "down, down-forward, forward, then A."},
        {"Escape pauses a match on this machine."},
        {"Building and testing a fighter", true},
        {"In the character select, move over the grid in your column and pick a slot with B. Every slot can "
         "fight at once; a new one starts as the base fighter."},
        {"\"Costume\" dresses it. \"MoveList\" gives each move slot an animation and each special move its "
         "motion: perform the motion, and it is recorded up to your last button."},
        {"\"Test\" trains the fighter as it is against a dummy; Escape opens the training menu, where you "
         "leave. \"Save\" keeps it in its slot; nothing is saved otherwise. A fighter costs at most 30 "
         "points."},
        {"\"Confirm\" when you are ready: the match starts once every player has confirmed. Taunt takes your "
         "confirmation back."},
        {"Training and replays", true},
        {"\"Training\" puts your fighter against a dummy you set up, with hit boxes, your inputs and a frame "
         "meter on screen; Escape opens its menu."},
        {"\"Replays\" keeps every match you play: watch it again, pause, step and rewind."},
        {"Four players: tagging", true},
        {"\"Local 4P Fight\" is two teams of two: Blue (P1 and P2) against Red (P3 and P4). One fighter of "
         "each team is in play; the other waits."},
        {"Taunt tags your partner in. A partner also comes in when the fighter in play is knocked out."},
        {"The rematch", true},
        {"When a match ends, every player votes: B for a rematch, D to end. The rematch starts once "
         "everybody "
         "has said yes; one no ends the match."},
        {"A round that nobody wins counts for both sides; when both reach three wins together, the match is "
         "a "
         "draw."},
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

HowToPlay::Step HowToPlay::frame() {
    const Button::Config bindings = g::save.getButtonConfig(0);
    const auto pressed = [&](int button) {
        return g::input.pressed(bindings.index, bindings.button[button]);
    };
    // Leaving is checked before anything is drawn, so the frame that answers Leave draws no page.
    if (Options::escapePressed() || pressed(Button::D) || pressed(Button::B)) return Step::Leave;
    const sf::Font* font = g::save.getFont(Font);
    const sf::Vector2u window = g::video.getSize();
    const float width = static_cast<float>(window.x);
    // The text stops 8 pixels above the hint bar.
    const float bottom = static_cast<float>(window.y) - HintBar::Height - 8;
    // Wrapping is redone every frame, so a resized window or a changed binding shows at once.
    const std::vector<Wrapped> lines = wrap(page(), font, width - 2 * Margin);
    // Scroll by a line per press or wheel notch, never past the last line.
    const int step = (pressed(Button::Down) ? 1 : 0) - (pressed(Button::Up) ? 1 : 0) -
                     static_cast<int>(std::round(g::input.mouseScroll));
    // Wheel movement is subtracted after rounding, so a mouseScroll of 1.0 together with a Down
    // press gives a step of 0. With 40 wrapped lines, scroll stays between 0 and 39, and the last
    // line can still be shown alone at the top.
    scroll = std::clamp(scroll + step, 0, std::max(0, static_cast<int>(lines.size()) - 1));
    float y = 20;
    // Without a font no line of the page is drawn, although the scroll still moves.
    for (size_t i = static_cast<size_t>(scroll); font && i < lines.size(); i++) {
        const Wrapped& line = lines[i];
        // Drawing stops at the first line that would cross bottom; lines below it are reached only
        // by scrolling.
        if (y + lineHeight(line.heading) > bottom) break;
        sf::Text text(sf::String::fromUtf8(line.text.begin(), line.text.end()), *font,
                      line.heading ? HeadingSize : TextSize);
        text.setFillColor(line.heading ? Heading : Body);
        text.setOutlineColor(sf::Color::Black);
        text.setOutlineThickness(1);
        // Headings sit 10 pixels down inside their taller step.
        text.setPosition(Margin, std::round(y + (line.heading ? 10 : 0)));
        g::video.draw(text);
        y += lineHeight(line.heading);
    }
    using HintBar::keyOf;
    drawHintBar(g::video, keyOf(0, Button::Up) + " / " + keyOf(0, Button::Down) + " scroll   " +
                              keyOf(0, Button::B) + ", " + keyOf(0, Button::D) +
                              " or Escape: back to the menu");
    return Step::Stay;
}

void HowToPlay::run() {
    HowToPlay screen;
    // The screen lives on the stack for the whole loop, so scroll carries from frame to frame; the
    // loop goes on while frame answers Stay.
    FrameLoop::run([&screen] { return screen.frame() == Step::Stay; });
}
