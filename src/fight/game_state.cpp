// PLACEHOLDER: replaced by the module owner.
#include "fight/game_state.h"
void Game::init(int, int, int) {}
Game::SaveState Game::saveState() const { return {}; }
void Game::loadState(const SaveState&) {}
void Game::resetGame() {}
void Game::resetRound() {}
void Game::nextRound() {}
void Game::advanceFrame() {}
void Game::setCamera(Player::Others) {}
void Game::setCamera(Player*, int) {}
