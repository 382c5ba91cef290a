/*
 * Draws one frame of a match and plays the announcer's calls. drawMatch paints back to front in
 * one fixed order: the stage, the health bars, the round tokens, the team lines and the clock in
 * window pixels, then the fighters and hit sparks through the camera, and last either the winner
 * or the markers and centre caption. Game::announce, called by the step, plays a call only when
 * the caption changes and keeps the last one in announcedCaption. Most functions take a target and
 * size themselves by it, and the plain forms draw on g::video. Player::draw poses a copy of the
 * skeleton and shakes it during hit stop.
 */
#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "fight/hit_sparks.h"
#include "fight/match_hud.h"
#include "fight/player_sim.h"
#include "model/clothing.h"
#include "model/quad_batch.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <array>
#include <cmath>

namespace {
// Character sizes in pixels for the centre caption and for the round tokens.
constexpr unsigned CaptionSize = 64;
constexpr unsigned TokenSize = 32;
using MatchHud::BarHeight;
using MatchHud::BarTop;
// The tokens sit under the bars, clear of the team lines at the bars' outer ends.
constexpr float TokenTop = BarTop + BarHeight + 6;

float targetWidth(const sf::RenderTarget& target) {
    return static_cast<float>(target.getSize().x);
}

Vector2 targetSize(const sf::RenderTarget& target) {
    const sf::Vector2u size = target.getSize();
    return {static_cast<float>(size.x), static_cast<float>(size.y)};
}

// Drawn in three layers: the backing over the full width, then the fill, then an outline-only
// frame last, so the white border always shows above the fill.
void drawBar(sf::RenderTarget& target, float frameX, float fillX, float fillWidth, float width,
             sf::Color colour) {
    // A dark backing keeps the lost health readable over any stage.
    sf::RectangleShape backing({width, BarHeight});
    backing.setPosition(frameX, BarTop);
    backing.setFillColor(sf::Color(0, 0, 0, 150));
    target.draw(backing);
    sf::RectangleShape fill({fillWidth, BarHeight});
    fill.setPosition(fillX, BarTop);
    fill.setFillColor(colour);
    target.draw(fill);
    sf::RectangleShape frame({width, BarHeight});
    frame.setPosition(frameX, BarTop);
    frame.setFillColor(sf::Color::Transparent);
    frame.setOutlineColor(sf::Color::White);
    frame.setOutlineThickness(2);
    target.draw(frame);
}

void playAnnouncer(const char* name) {
    // A data set without the announcer's calls plays the match silently.
    if (sf::SoundBuffer* call = g::save.getSound(name)) g::audio.playSound(call, false);
}

} // namespace

// The announcer calls "Fight!", "KO" and "Time Up" as each caption first shows. What it last
// called lives outside the snapshot: a rollback to an earlier step must not call a caption again.
void Game::announce() {
    // caption falls back to NoCall when no case matches, so the next time a caption appears it
    // differs from announcedCaption and is called again.
    const Game& game = *this;
    int32_t caption = Game::NoCall;
    const char* call = nullptr;
    // The round-number caption gets NoCall here because resetRound already plays the round call.
    // It also makes the following "Fight!" a change of caption, so that call plays.
    if (game.showingRoundNumber()) {
        caption = Game::NoCall;
    } else if (game.inIntro()) {
        caption = Game::FightCall;
        call = "announcer_fight";
    } else if (state.roundResult == 1) {
        caption = Game::KnockOutCall;
        call = "announcer_ko";
    } else if (state.roundResult == 2) {
        caption = Game::TimeUpCall;
        call = "announcer_timeup";
    }
    // Calling only on a change means a caption that stays up for many steps is called once. For
    // example, "KO" holds from the knock-out until the next round but plays on its first step
    // only.
    if (call != nullptr && caption != announcedCaption) playAnnouncer(call);
    announcedCaption = caption;
}

void drawStageTexture(sf::RenderTarget& target, const sf::Texture* texture) {
    if (texture == nullptr) return;
    const Camera& camera = g::video.camera;
    const Vector2 size = targetSize(target);
    const float left = StageBounds.x;
    const float right = StageBounds.x + StageBounds.w;
    const float top = StageBounds.y;
    // World y grows upwards, so the stage's bottom is its top minus its height, and the texture's
    // top row maps to the stage's top edge.
    const float bottom = StageBounds.y - StageBounds.h;
    const float w = static_cast<float>(texture->getSize().x);
    const float h = static_cast<float>(texture->getSize().y);
    const sf::Vertex quad[4] = {
        sf::Vertex(camera.getScreen(Vector2(left, top), size), sf::Vector2f(0, 0)),
        sf::Vertex(camera.getScreen(Vector2(right, top), size), sf::Vector2f(w, 0)),
        sf::Vertex(camera.getScreen(Vector2(right, bottom), size), sf::Vector2f(w, h)),
        sf::Vertex(camera.getScreen(Vector2(left, bottom), size), sf::Vector2f(0, h)),
    };
    // The stage is the opaque backdrop of the whole view: blending it with the cleared frame
    // would only cost a framebuffer read per pixel on a software renderer.
    sf::RenderStates states(texture);
    states.blendMode = sf::BlendNone;
    target.draw(quad, 4, sf::Quads, states);
}

void drawStage(sf::RenderTarget& target, int index) {
    drawStageTexture(target, g::save.getStage(index));
}
void drawStage(int index) {
    drawStage(g::video, index);
}

void drawHealthBars(sf::RenderTarget& target, int health0, int health1) {
    using MatchHud::Edge;
    // The gap between the bars holds the clock, so no text ever lies over a bar.
    const float width = (targetWidth(target) - 2 * Edge - MatchHud::ClockGap) / 2;
    const float right = Edge + width + MatchHud::ClockGap;
    // Both fills keep their inner end at the middle gap and empty from the outer edge.
    const float fill0 = static_cast<float>(health0) * width / 100;
    const float fill1 = static_cast<float>(health1) * width / 100;
    // The left fill starts width·(1 − health/100) in from Edge, so it always ends at the bar's
    // inner end. For width 400 and health 75 it starts at Edge + 100. The right fill starts at its
    // inner end and runs outwards.
    drawBar(target, Edge, Edge + width * (1 - static_cast<float>(health0) / 100), fill0, width,
            MatchHud::teamColour(0));
    drawBar(target, right, right, fill1, width, MatchHud::teamColour(1));
}

void drawHealthBars(sf::RenderTarget& target, Player::Others players) {
    int health[2] = {0, 0};
    bool found[2] = {false, false};
    for (const Player& p : players) {
        // Only the first tagged-in fighter of team 0 and of team 1 counts. A team with nobody in
        // play, or a fighter on any other team, leaves that bar at 0.
        if (p.team < 0 || p.team > 1 || found[p.team] || !p.taggedIn(players)) continue;
        health[p.team] = p.state.health;
        found[p.team] = true;
    }
    drawHealthBars(target, health[0], health[1]);
}

void drawHealthBars(Player::Others players) {
    drawHealthBars(g::video, players);
}
void drawHealthBars(Player* players, int count) {
    drawHealthBars(Player::Others(players, count));
}

std::string getRoundTokens(int wins, int roundsToWin, bool leftSide) {
    std::string tokens;
    // Worked example for wins 1 and roundsToWin 3. On the left side each token is inserted at the
    // front, giving "X", then "OX", then "OOX". On the right side the tokens are appended, giving
    // "XOO". Either way the won rounds sit next to the middle.
    for (int i = 0; i < roundsToWin; i++) {
        const char token = i < wins ? 'X' : 'O';
        if (leftSide)
            tokens.insert(tokens.begin(), token);
        else
            tokens.push_back(token);
    }
    return tokens;
}

void drawRoundTokens(sf::RenderTarget& target, int wins0, int wins1, int roundsToWin) {
    const sf::Font* font = g::save.getFont("fight");
    if (font == nullptr) return;
    const float middle = targetWidth(target) / 2;
    sf::Text left(getRoundTokens(wins0, roundsToWin, true), *font, TokenSize);
    left.setFillColor(MatchHud::teamColour(0));
    left.setOutlineColor(sf::Color::Black);
    left.setOutlineThickness(1);
    // The left text is placed by its measured width, so its right end is always 32 pixels left of
    // the middle, mirroring the right text at 32 pixels past it.
    left.setPosition(middle - 32 - left.getLocalBounds().width, TokenTop);
    target.draw(left);
    sf::Text right(getRoundTokens(wins1, roundsToWin, false), *font, TokenSize);
    right.setFillColor(MatchHud::teamColour(1));
    right.setOutlineColor(sf::Color::Black);
    right.setOutlineThickness(1);
    right.setPosition(middle + 32, TokenTop);
    target.draw(right);
}

void drawRoundTokens(int wins0, int wins1, int roundsToWin) {
    drawRoundTokens(g::video, wins0, wins1, roundsToWin);
}

std::string getRematchText(int vote) {
    return vote == 1 ? "Rematch [X]" : "Rematch [ ]";
}

std::string getClockText(const Game& game) {
    const int timer = game.state.timer;
    // The clock is blank during the intro and after the round ends, when the timer is negative.
    // Otherwise it shows whole seconds, rounded down: timer 125 shows "2" and timer 59 shows "0".
    if (timer < 0 || timer >= game.fightSteps()) return "";
    return std::to_string(timer / Game::StepsPerSecond);
}

std::string getCaptionText(const Game& game) {
    const Game::State& state = game.state;
    // The checks run in this order because showingRoundNumber implies inIntro. The round number
    // therefore wins for the intro's first second, and "Fight!" holds for the rest of the intro.
    if (game.showingRoundNumber()) return "Round " + std::to_string(state.round);
    if (game.inIntro()) return "Fight!";
    if (state.roundResult == 1) return "KO";
    if (state.roundResult == 2) return "Time Up";
    return "";
}

void drawCaption(sf::RenderTarget& target, const sf::Font* font, const std::string& text, sf::Color fill,
                 float y) {
    if (font == nullptr || text.empty()) return;
    sf::Text caption(text, *font, CaptionSize);
    caption.setFillColor(fill);
    caption.setOutlineColor(sf::Color::Black);
    caption.setOutlineThickness(1);
    // The text is centred on its measured width, so captions of any length stay centred.
    caption.setPosition(targetWidth(target) / 2 - caption.getLocalBounds().width / 2, y);
    target.draw(caption);
}

void drawMatch(sf::RenderTarget& target, const Game& game) {
    const Player::Others fighters(game.players, static_cast<size_t>(game.playerCount));
    const sf::Font* font = g::save.getFont("Anton-Regular");
    drawStage(target, 0);
    drawHealthBars(target, fighters);
    drawRoundTokens(target, game.state.wins[0], game.state.wins[1], game.roundsToWin);
    MatchHud::drawTeamLines(target, game, font);
    MatchHud::drawClock(target, font, getClockText(game));
    // Fighters are drawn after the HUD, so they pass over the bars and tokens. Sparks come after
    // the fighters so they stay visible.
    for (int i = 0; i < game.playerCount; i++)
        game.players[i].draw(target, g::video.camera);
    drawHitSparks(target, fighters);
    // Once the match is over, the winner display replaces the markers and the round caption.
    if (game.state.matchOver) {
        MatchHud::drawWinner(target, game, font);
        return;
    }
    MatchHud::drawMarkers(target, game, font);
    drawCaption(target, font, getCaptionText(game), sf::Color::Red, targetSize(target).y / 2);
}

void Game::draw() const {
    drawMatch(g::video, *this);
}

void shakeForHitStop(Skeleton& skeleton, int freeze) {
    if (freeze >= 0) return;
    // freeze counts up towards 0 during hit stop, and the sine of each step gives a jitter between
    // −2 and 2. For example, freeze −1 shifts by about −1.68 and freeze −2 by about −1.82. At 0 or
    // above there is no shift.
    const float shift = static_cast<float>(2 * std::sin(static_cast<double>(freeze)));
    for (Vector2& joint : skeleton.joints)
        joint.x += shift;
}

void Player::draw(sf::RenderTarget& target, const Camera& camera) const {
    // The pose shown now, computed without writing it back: drawing changes nothing in the match.
    Skeleton skeleton = PlayerSim::worldPose(*this, PlayerSim::shownFrame(state));
    shakeForHitStop(skeleton, state.freeze);
    skeleton.draw(target, camera, clothing, state.lookAngle);
}

// The skin comes first, so clothes listed in the config come after it. Each item found in the
// saved data is copied with its colour set from the low byte of r, g and b at full opacity. Names
// with no saved item are skipped.
std::vector<Clothing> Player::getClothes() const {
    std::vector<Clothing> clothes;
    if (const Clothing* skin = g::save.getClothing("skin")) clothes.push_back(*skin);
    for (const Config::Cloth& cloth : config.clothes) {
        const Clothing* item = g::save.getClothing(cloth.name);
        if (item == nullptr) continue;
        Clothing tinted = *item;
        tinted.color =
            sf::Color(static_cast<sf::Uint8>(cloth.r & 0xFF), static_cast<sf::Uint8>(cloth.g & 0xFF),
                      static_cast<sf::Uint8>(cloth.b & 0xFF), 255);
        clothes.push_back(tinted);
    }
    return clothes;
}
