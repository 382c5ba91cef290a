// PLACEHOLDER: replaced by the module owner.
#include "model/skeleton.h"
const char* const SkeletonDrawOrder::String[SkeletonDrawOrder::Total + 1] = {};
const std::array<Bone, Skeleton::BoneCount> Skeleton::bones = {};
Skeleton::Skeleton() {}
void Skeleton::setDefault() {}
void Skeleton::moveJoint(int, Vector2) {}
void Skeleton::moveJoint(Vector2&, Vector2) {}
void Skeleton::rotateJoint(int, float) {}
void Skeleton::rotateJoint(Vector2&, Vector2&, float) {}
bool Skeleton::torsoTopFlipped() const { return false; }
bool Skeleton::torsoBottomFlipped() const { return false; }
