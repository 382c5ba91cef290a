/*
 * Turns the match state into the HUD's strings and draws them with SFML. The draw functions call
 * the text helpers and read the Game and the saved button configs, but write nothing back. More
 * than two fighters makes a team match, which brings in waiting partners, team lines and team
 * wins. Labels are outlined in black and placed by an anchor within their bounds, on whole pixels.
 */
#include "fight/match_hud.h"

#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "fight/player_sim.h"
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/ConvexShape.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>

namespace {
const sf::Color Blue(60, 140, 255);
const sf::Color Red(235, 40, 40);
const sf::Color Dimmed(150, 150, 150);
constexpr unsigned MarkerSize = 22;
constexpr unsigned ClockSize = 44;
constexpr unsigned TeamLineSize = 20;

Vector2 sizeOf(const sf::RenderTarget& target) {
    return {static_cast<float>(target.getSize().x), static_cast<float>(target.getSize().y)};
}

// An outlined text whose glyphs are placed by `anchor` within their box: (0.5, 0.5) centres them
// on `at`, (0, 0) puts their top left there, (1, 0) their top right.
void drawLabel(sf::RenderTarget& target, const sf::Font& font, const std::string& text, unsigned size,
               sf::Color colour, Vector2 at, Vector2 anchor = {0.5f, 0.5f}) {
    // Empty text draws nothing, so a caller can pass an empty string to skip a line, as
    // winnerPlayers does with two fighters.
    if (text.empty()) return;
    sf::Text label(sf::String::fromUtf8(text.begin(), text.end()), font, size);
    label.setFillColor(colour);
    label.setOutlineColor(sf::Color::Black);
    label.setOutlineThickness(2);
    const sf::FloatRect box = label.getLocalBounds();
    // The bounds start at box.left and box.top, not at zero, so these are added in. Anchor (0.5,
    // 1) puts the bottom centre of the ink on `at`.
    label.setOrigin(box.left + box.width * anchor.x, box.top + box.height * anchor.y);
    label.setPosition(std::round(at.x), std::round(at.y));
    target.draw(label);
}

void fillRect(sf::RenderTarget& target, Rectangle r, sf::Color fill,
              sf::Color outline = sf::Color::Transparent) {
    sf::RectangleShape shape({r.w, r.h});
    shape.setPosition(r.x, r.y);
    shape.setFillColor(fill);
    shape.setOutlineColor(outline);
    // The transparent default outline gets no thickness, so plain fills have no border.
    shape.setOutlineThickness(outline.a > 0 ? 2 : 0);
    target.draw(shape);
}

bool fourFighters(const Game& game) {
    // Any count above two, three included, is taken as a team match.
    return game.playerCount > 2;
}

Player::Others fightersOf(const Game& game) {
    // The count is clamped to 0..4 before it sizes the span.
    return Player::Others(game.players, static_cast<size_t>(std::clamp(game.playerCount, 0, 4)));
}

std::string playerTag(int i) {
    return "P" + std::to_string(i + 1);
}

// A partner waiting to tag in: still in the match, not in play.
bool waiting(const Game& game, int i) {
    const Player& fighter = game.players[i];
    return fourFighters(game) && fighter.state.tagOrder >= 0 && !fighter.taggedIn(fightersOf(game));
}
} // namespace

sf::Color MatchHud::teamColour(int team) {
    return team == 0 ? Blue : team == 1 ? Red : Dimmed;
}

std::string MatchHud::teamName(int team) {
    return team == 0 ? "Blue Team" : "Red Team";
}

std::string MatchHud::winnerText(const Game& game) {
    const int winner = game.matchWinner();
    if (winner == Game::Draw) return "Draw";
    if (fourFighters(game)) return teamName(winner) + " wins";
    // With two fighters, the first one on the winning team names the result; if none matches, the
    // team name is used.
    for (int i = 0; i < game.playerCount && i < 4; i++)
        if (game.players[i].team == winner) return "Player " + std::to_string(i + 1) + " wins";
    return teamName(winner) + " wins";
}

std::string MatchHud::winnerPlayers(const Game& game) {
    const int winner = game.matchWinner();
    if (!fourFighters(game) || winner == Game::Draw) return "";
    std::string names;
    for (int i = 0; i < game.playerCount && i < 4; i++) {
        if (game.players[i].team != winner) continue;
        // Winners are joined in index order: P3 and P4 give "P3 and P4".
        names += (names.empty() ? "" : " and ") + playerTag(i);
    }
    return names;
}

std::string MatchHud::markerText(const Game& game, int i) {
    // A fighter's name, when it has one, also tells the two sides of a mirror match apart.
    const std::string name = game.players[i].config.getName();
    const std::string tag = name.empty() ? playerTag(i) : playerTag(i) + " " + name;
    return waiting(game, i) ? tag + " waiting" : tag;
}

std::string MatchHud::voteText(const Game& game, int i) {
    const int vote = game.state.rematch[i];
    std::string text = playerTag(i) + "   " + getRematchText(vote);
    const int seat = game.players[i].seat;
    // A seat outside 0..3 has no saved keys here, so the row ends at the vote.
    if (seat < 0 || seat > 3) return text;
    const Button::Config keys = g::save.getButtonConfig(seat);
    // Yes is the seat's B button and no is its D button, named as the saved config maps them.
    return text + "   " + g::input.buttonName(keys.index, keys.button[Button::B]) + " yes   " +
           g::input.buttonName(keys.index, keys.button[Button::D]) + " no";
}

void MatchHud::drawClock(sf::RenderTarget& target, const sf::Font* font, const std::string& text) {
    if (font == nullptr || text.empty()) return;
    const float middle = sizeOf(target).x / 2;
    // A plate of its own in the gap: the digits never touch a bar.
    const float plate = ClockGap - 16;
    fillRect(target, {middle - plate / 2, BarTop - 6, plate, BarHeight + 12}, sf::Color(0, 0, 0, 170));
    drawLabel(target, *font, text, ClockSize, sf::Color::White, {middle, BarTop + BarHeight / 2});
}

void MatchHud::drawMarkers(sf::RenderTarget& target, const Game& game, const sf::Font* font) {
    if (font == nullptr) return;
    const Vector2 size = sizeOf(target);
    for (int i = 0; i < game.playerCount && i < 4; i++) {
        const Player& fighter = game.players[i];
        const Skeleton pose = PlayerSim::worldPose(fighter, PlayerSim::shownFrame(fighter.state));
        float top = pose.joints[0].y;
        for (const Vector2& joint : pose.joints)
            top = std::max(top, joint.y);
        // The tip is 6 world units above that joint, mapped to window pixels by the camera.
        const Vector2 tip = g::video.camera.getScreen(Vector2(pose.joints[0].x, top + 6), size);
        const sf::Color colour = waiting(game, i) ? Dimmed : teamColour(fighter.team);
        // A downward triangle 14 px wide, with its base 10 px above the tip.
        sf::ConvexShape arrow(3);
        arrow.setPoint(0, {tip.x - 7, tip.y - 10});
        arrow.setPoint(1, {tip.x + 7, tip.y - 10});
        arrow.setPoint(2, {tip.x, tip.y});
        arrow.setFillColor(colour);
        arrow.setOutlineColor(sf::Color::Black);
        arrow.setOutlineThickness(1);
        target.draw(arrow);
        // The label's bottom centre sits 14 px above the tip, 4 px clear of the arrow.
        drawLabel(target, *font, markerText(game, i), MarkerSize, colour, {tip.x, tip.y - 14}, {0.5f, 1});
    }
}

void MatchHud::drawTeamLines(sf::RenderTarget& target, const Game& game, const sf::Font* font) {
    if (font == nullptr || !fourFighters(game)) return;
    const float width = sizeOf(target).x;
    // Just under the bars: 32 + 32 + 8 = 72 px from the top.
    const float y = BarTop + BarHeight + 8;
    for (int team = 0; team < 2; team++) {
        // Outer end of the bar: left for team 0, right for team 1.
        float x = team == 0 ? Edge : width - Edge;
        for (int k = 0; k < game.playerCount && k < 4; k++) {
            // Team 1 lays its labels leftward from the right edge, so it walks the fighters in
            // reverse, and lower indices still end up on the left.
            const int i = team == 0 ? k : game.playerCount - 1 - k;
            if (game.players[i].team != team) continue;
            const std::string text = markerText(game, i);
            const sf::Color colour = waiting(game, i) ? Dimmed : teamColour(team);
            sf::Text probe(text, *font, TeamLineSize);
            const float w = probe.getLocalBounds().width;
            drawLabel(target, *font, text, TeamLineSize, colour, {x, y}, {team == 0 ? 0.f : 1.f, 0});
            // Each label moves the pen by its measured width plus an 18 px gap, toward the middle.
            x += team == 0 ? w + 18 : -(w + 18);
        }
    }
}

void MatchHud::drawWinner(sf::RenderTarget& target, const Game& game, const sf::Font* font) {
    const Vector2 size = sizeOf(target);
    // The arena is dimmed even when there is no font to write with.
    fillRect(target, {0, 0, size.x, size.y}, sf::Color(0, 0, 0, 140));
    if (font == nullptr) return;
    const int winner = game.matchWinner();
    const float rows = static_cast<float>(std::clamp(game.playerCount, 0, 4));
    const float width = std::min(size.x - 64, 760.f);
    // The panel starts 20% down and grows by 44 px per fighter: four fighters give 150 + 176 = 326
    // px.
    const Rectangle panel{(size.x - width) / 2, size.y * 0.2f, width, 150 + 44 * rows};
    fillRect(target, panel, sf::Color(14, 14, 22, 235), teamColour(winner));
    const sf::Color title = winner == Game::Draw ? sf::Color::White : teamColour(winner);
    drawLabel(target, *font, winnerText(game), 64, title, {size.x / 2, panel.y + 16}, {0.5f, 0});
    drawLabel(target, *font, winnerPlayers(game), 28, title, {size.x / 2, panel.y + 96}, {0.5f, 0});
    for (int i = 0; i < game.playerCount && i < 4; i++) {
        // Vote rows start 140 px into the panel, so the fourth sits at 272, inside the 326 px
        // panel.
        const float y = panel.y + 140 + 44 * static_cast<float>(i);
        const sf::Color colour = game.state.rematch[i] == 1 ? sf::Color::Yellow : sf::Color::White;
        drawLabel(target, *font, voteText(game, i), 28, colour, {size.x / 2, y}, {0.5f, 0});
    }
}
