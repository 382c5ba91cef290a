#include "model/animation.h"

bool Animation::loadFromFile(std::filesystem::path) {
    keyFrames.clear();
    return false;
}
void Animation::saveToFile(std::filesystem::path) const {}
