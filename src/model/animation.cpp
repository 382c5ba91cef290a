// PLACEHOLDER: replaced by the module owner.
#include "model/animation.h"
void Animation::insertKeyFrame(int, Frame) {}
void Animation::removeKeyFrame(int) {}
void Animation::swapKeyFrame(int, int) {}
int32_t Animation::getFrameCount() const { return 0; }
Frame Animation::getFrame(int) const { return {}; }
Animation::Position Animation::locate(int) const { return {}; }
Skeleton Animation::getPose(int) const { return {}; }
bool Animation::getCancel(int) const { return false; }
const std::string& Animation::getSound(int) const { static const std::string none; return none; }
int32_t Animation::getStartup() const { return -1; }
int32_t Animation::getDamage() const { return 0; }
int32_t Animation::getOnHit() const { return 0; }
int32_t Animation::getOnBlock() const { return 0; }
bool Animation::loadFromFile(std::filesystem::path) { return false; }
void Animation::saveToFile(std::filesystem::path) const {}
