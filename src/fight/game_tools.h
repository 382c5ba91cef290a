#pragma once
// The match's drawing tools, placed in window pixels (bars, tokens) or through the camera
// (the stage). Each has a form that draws on a given target, sized by that target, so a match
// frame can also be drawn into a render texture; the plain forms draw on the game window.

#include "fight/player.h"

#include <SFML/Graphics/Color.hpp>

#include <string>

namespace sf {
class Font;
class RenderTarget;
class Texture;
} // namespace sf
class Game;

void drawHealthBars(Player::Others players);
void drawHealthBars(Player* players, int count);
void drawRoundTokens(int wins0, int wins1, int roundsToWin);
void drawStage(int index);

void drawHealthBars(sf::RenderTarget& target, Player::Others players);
// The two bars for the health of the team-0 and team-1 fighters in play.
void drawHealthBars(sf::RenderTarget& target, int health0, int health1);
void drawRoundTokens(sf::RenderTarget& target, int wins0, int wins1, int roundsToWin);
void drawStage(sf::RenderTarget& target, int index);
// The stage picture stretched over the whole arena; nothing without a texture.
void drawStageTexture(sf::RenderTarget& target, const sf::Texture* texture);

// The whole match screen, as Game::draw shows it, onto `target`.
void drawMatch(sf::RenderTarget& target, const Game& game);

// The texts of the match screen; an empty text is not shown.
// One side's tokens: won rounds are the characters nearest the middle.
std::string getRoundTokens(int wins, int roundsToWin, bool leftSide);
std::string getRematchText(int vote);
std::string getClockText(const Game& game);
std::string getCaptionText(const Game& game);

// A caption-style text (outline 1 Black) centred across the target with its top at `y`.
void drawCaption(sf::RenderTarget& target, const sf::Font* font, const std::string& text, sf::Color fill,
                 float y);

// Hit stop shakes the body sideways by up to 2 units while `freeze` counts up to 0.
void shakeForHitStop(Skeleton& skeleton, int freeze);
