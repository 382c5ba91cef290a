#pragma once
// What the match screen says over the fight, so that 4P teams, waiting partners and mirror
// matches read at a glance: each team's colour (bars, tokens, markers), a marker over every
// fighter, the team line under each bar, the clock between the bars, and at the end the winner
// with the rematch vote. Drawing only: nothing here writes into the match.

#include <SFML/Graphics/Color.hpp>

#include <string>

namespace sf {
class Font;
class RenderTarget;
} // namespace sf
class Game;

namespace MatchHud {
// The health bars' row, in window pixels, and the gap between the bars that holds the clock.
inline constexpr float BarTop = 32;
inline constexpr float BarHeight = 32;
inline constexpr float ClockGap = 96;
inline constexpr float Edge = 32; // from each side of the window to its bar

// Blue for team 0 (the left bar), red for team 1; grey for anything else.
sf::Color teamColour(int team);
// "Blue Team", "Red Team".
std::string teamName(int team);

// Once the match is over: "Player 2 wins" (two fighters), "Red Team wins" (four), or "Draw".
std::string winnerText(const Game& game);
// Under it in a four-fighter match, who the winners are: "P3 and P4"; otherwise empty.
std::string winnerPlayers(const Game& game);
// The marker over fighter i: "P1"; "P2 waiting" for a partner who is not in play, in 4P.
std::string markerText(const Game& game, int i);
// Fighter i's row of the rematch vote: "P1   Rematch [X]   J yes   O no"; a fighter played from
// elsewhere (no seat here) shows no keys.
std::string voteText(const Game& game, int i);

// The clock in the gap between the two health bars; nothing for an empty text.
void drawClock(sf::RenderTarget& target, const sf::Font* font, const std::string& text);
void drawMarkers(sf::RenderTarget& target, const Game& game, const sf::Font* font);
// Under each bar in 4P: the team's two players, the one in play bright, the other dimmed.
void drawTeamLines(sf::RenderTarget& target, const Game& game, const sf::Font* font);
// Dims the arena and shows the winner and the vote.
void drawWinner(sf::RenderTarget& target, const Game& game, const sf::Font* font);
} // namespace MatchHud
