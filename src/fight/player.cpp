// PLACEHOLDER: replaced by the module owner.
#include "fight/player.h"
void Player::setConfig(Config c) { config = c; }
void Player::resolveMoves() {}
const Animation* Player::getAnimation(int) const { return nullptr; }
Button::Flag Player::readInput() const { return {}; }
Vector2 Player::getSOCD(int) const { return {}; }
std::string Player::getInputBuffer() const { return {}; }
int Player::searchBestMove(const std::string&) const { return -1; }
void Player::setMove(int, bool) {}
bool Player::inMove(int) const { return false; }
bool Player::doneMove() const { return true; }
void Player::advanceFrame(Others) {}
Frame Player::getFrame() { return {}; }
int Player::getKeyFrame() const { return 0; }
Skeleton Player::getSkeleton() { return {}; }
std::vector<HitBox> Player::getHitBoxes() { return {}; }
std::vector<HurtBox> Player::getHurtBoxes() { return {}; }
Rectangle Player::getRealBoundingBox() { return {}; }
Rectangle Player::getScreenBoundingBox() { return {}; }
bool Player::taggedIn(Others) const { return false; }
int Player::getTarget(Others) const { return -1; }
Vector2 Player::getCameraCenter(Others) const { return {}; }
HitBox Player::getCollision(Others) { return {}; }
void Player::dealDamage(int) {}
