// PLACEHOLDER: replaced by the module owner.
#include "fight/player_config.h"
std::string PlayerConfig::saveToText() const { return {}; }
void PlayerConfig::loadFromText(const std::string&) {}
void PlayerConfig::saveToFile(std::string) const {}
void PlayerConfig::loadFromFile(std::string) {}
int PlayerConfig::calculatePoints() const { return 0; }
