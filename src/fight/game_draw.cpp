// PLACEHOLDER: replaced by the module owner.
#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "model/clothing.h"
void Game::draw() {}
void drawHealthBars(Player::Others) {}
void drawHealthBars(Player*, int) {}
void drawRoundTokens(int, int, int) {}
void drawStage(int) {}
void Player::draw(sf::RenderTarget*) {}
std::vector<Clothing> Player::getClothes() const { return {}; }
