/*
 * Draws a short-lived message band. show stores the text and tone and sets a countdown, twice as
 * long for every tone but Done. Each draw call uses up one frame of it, outlines the band in the
 * tone's colour and lays the text out on one to three lines. The layout is kept and redone only
 * after a new message or when the draw rectangle changes.
 */
#include "ui/toast.h"

#include "services/render_instance.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"

#include <SFML/Graphics/RectangleShape.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
const sf::Color Band(10, 10, 16, 225);

sf::Color colourOf(Toast::Tone tone) {
    switch (tone) {
    case Toast::Done:
        return {130, 255, 140};
    case Toast::Warning:
        return {255, 220, 90};
    default:
        // Every tone other than Done and Warning is drawn in red.
        return {255, 120, 110};
    }
}
// The text cut at spaces into `count` lines of about equal length.
std::vector<std::string> splitInto(const std::string& text, int count) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (int line = 1; line < count && start < text.size(); line++) {
        // Aims at an even share of what is left: for 3 lines of a 90-character text the first cut
        // aims at 30, the second at about half of the rest.
        const size_t aim = start + (text.size() - start) / static_cast<size_t>(count - line + 1);
        size_t cut = text.rfind(' ', aim);
        // With no space before the aim, the nearest space after it is taken; with none at all the
        // rest stays on one line, so fewer lines than asked can come back.
        if (cut == std::string::npos || cut <= start) cut = text.find(' ', aim);
        if (cut == std::string::npos) break;
        lines.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// A long message reads better on two or three lines than shrunk on one.
std::vector<std::string> layOut(const std::string& text, Rectangle rect) {
    std::vector<std::string> best{text};
    unsigned bestSize = Menu::fittedTextSize(text, "Anton-Regular", rect);
    for (int count = 2; count <= 3; count++) {
        const std::vector<std::string> lines = splitInto(text, count);
        const Rectangle line{rect.x, rect.y, rect.w, rect.h / static_cast<float>(lines.size())};
        unsigned size = 1000;
        for (const std::string& part : lines)
            size = std::min(size, Menu::fittedTextSize(part, "Anton-Regular", line));
        // A split is chosen only when it allows a text size more than one point larger than the
        // best so far, so near ties keep fewer lines.
        if (size > bestSize + 1) {
            best = lines;
            bestSize = size;
        }
    }
    return best;
}
} // namespace

void Toast::show(std::string message, Tone how) {
    text = std::move(message);
    tone = how;
    lines.clear();
    framesLeft = how == Done ? Frames : 2 * Frames;
}

void Toast::draw(Rectangle rect) {
    if (!visible()) return;
    framesLeft--;
    sf::RectangleShape band({rect.w, rect.h});
    band.setPosition(rect.x, rect.y);
    band.setFillColor(Band);
    band.setOutlineColor(colourOf(tone));
    band.setOutlineThickness(1);
    g::video.draw(band);
    const Rectangle room{rect.x + 6, rect.y + 2, rect.w - 12, rect.h - 4};
    // lines is empty only after show, since layOut always returns at least one line; comparing
    // with the stored rectangle lays the text out again after a resize.
    if (lines.empty() || !(linesFor == room)) {
        lines = layOut(text, room);
        linesFor = room;
    }
    const float height = room.h / static_cast<float>(lines.size());
    for (size_t i = 0; i < lines.size(); i++)
        Menu::renderText(lines[i], "Anton-Regular", colourOf(tone),
                         {room.x, room.y + height * static_cast<float>(i), room.w, height}, 0);
}
