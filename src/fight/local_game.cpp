// PLACEHOLDER: replaced by the module owner.
#include "fight/local_game.h"
bool LocalGame::run(std::vector<Player::Config>) { return false; }
