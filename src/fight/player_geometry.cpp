/*
 * Places a fighter's animation frame in the world and answers the geometric and tagging questions
 * of a step. A local shape is mirrored about the fighter's x when it faces -1, then offset by its
 * position. Several members store the knock-down hold into state.moveFrame before reading it,
 * which is why they are non-const. taggedIn decides who on each team is in play, and getTarget,
 * getCameraCenter and getCollision build on it.
 */
#include "fight/player.h"

#include "fight/player_sim.h"
#include "services/render_instance.h"

#include <algorithm>
#include <cmath>

namespace PlayerSim {
int shownFrame(const Player::State& state) {
    if (state.moveIndex != Move::KnockDown) return state.moveFrame;
    // Hold the rising, top and falling poses in flight and the last lying pose on the ground.
    int limit = 15;
    // moveFrame 8 shows 3 while rising faster than 1, 4 near the top, and 8 while falling or
    // lying.
    if (state.position.y != 0) {
        if (std::abs(state.velocity.y) <= 1)
            limit = 4;
        else if (state.velocity.y > 0)
            limit = 3;
        else
            limit = 11;
    }
    return std::min(state.moveFrame, limit);
}

const Frame* keyFrameAt(const Animation* animation, int frame) {
    if (!animation) return nullptr;
    const Animation::Position at = animation->locate(frame);
    // A located index outside the key frames gives null, as does a missing animation.
    if (at.index < 0 || at.index >= animation->getKeyFrameCount()) return nullptr;
    return &animation->keyFrames[at.index];
}

HitBox toWorld(const Player::State& state, HitBox box) {
    // Mirroring keeps the box's span: x 10 with width 20 covers 10 to 30, and facing -1 turns it
    // into x -30, covering -30 to -10.
    if (state.facing == -1) box.x = -box.x - box.w;
    box.x += state.position.x;
    box.y += state.position.y;
    // The push is mirrored too, so it follows the owner's facing.
    box.force.x *= static_cast<float>(state.facing);
    return box;
}

HurtBox toWorld(const Player::State& state, HurtBox box) {
    if (state.facing == -1) box.x = -box.x - box.w;
    box.x += state.position.x;
    box.y += state.position.y;
    return box;
}

namespace {
void placeSkeleton(const Player::State& state, Skeleton& skeleton) {
    for (Vector2& joint : skeleton.joints) {
        joint.x *= static_cast<float>(state.facing);
        joint += state.position;
    }
    if (state.facing == -1) std::reverse(skeleton.order.begin(), skeleton.order.end());
}
} // namespace

Skeleton worldPose(const Player& player, int frame) {
    const Animation* animation = player.getAnimation(player.state.moveIndex);
    if (!animation) return Skeleton();
    Skeleton pose = animation->getPose(frame);
    placeSkeleton(player.state, pose);
    return pose;
}

Rectangle boundingBox(const Player& player, int frame) {
    const Vector2 position = player.state.position;
    // The box always reaches the ground and the fighter's position: from (5, 0) with joints
    // spanning x -10 to 20 and up to y 60, it is {-10, 60, 30, 60}, the second field being the
    // top.
    Vector2 lo(position.x, 0);
    Vector2 hi = position;
    for (const Vector2& joint : worldPose(player, frame).joints) {
        lo = {std::min(lo.x, joint.x), std::min(lo.y, joint.y)};
        hi = {std::max(hi.x, joint.x), std::max(hi.y, joint.y)};
    }
    return {lo.x, hi.y, hi.x - lo.x, hi.y - lo.y};
}
} // namespace PlayerSim

Frame Player::getFrame() {
    state.moveFrame = PlayerSim::shownFrame(state);
    const Animation* animation = getAnimation(state.moveIndex);
    if (!animation) return Frame();
    Frame frame = animation->getFrame(state.moveFrame);
    frame.impulse.x *= static_cast<float>(state.facing);
    for (HitBox& box : frame.hitBoxes)
        box = PlayerSim::toWorld(state, box);
    for (HurtBox& box : frame.hurtBoxes)
        box = PlayerSim::toWorld(state, box);
    PlayerSim::placeSkeleton(state, frame.skeleton);
    return frame;
}

int Player::getKeyFrame() const {
    const Animation* animation = getAnimation(state.moveIndex);
    if (!animation) return 0;
    // The last keyframe that has started by now, so past the end it stays the last one.
    int index = 0;
    int64_t start = 0;
    // With durations 3 and 4, frames 0 to 2 give 0 and every frame from 3 on gives 1.
    for (int k = 0; k < animation->getKeyFrameCount(); k++) {
        if (start <= state.moveFrame) index = k;
        start += animation->keyFrames[k].duration;
    }
    return index;
}

Skeleton Player::getSkeleton() {
    state.moveFrame = PlayerSim::shownFrame(state);
    return PlayerSim::worldPose(*this, state.moveFrame);
}

std::vector<HitBox> Player::getHitBoxes() {
    return getFrame().hitBoxes;
}

std::vector<HurtBox> Player::getHurtBoxes() {
    return getFrame().hurtBoxes;
}

Rectangle Player::getRealBoundingBox() {
    state.moveFrame = PlayerSim::shownFrame(state);
    return PlayerSim::boundingBox(*this, state.moveFrame);
}

Rectangle Player::getScreenBoundingBox() {
    return g::video.camera.getScreen(getRealBoundingBox(), g::video.pixelSize());
}

// Only the first team mate found in the span decides: the lower tag order plays, a tie goes to the
// lower id, and a fighter with no mate at order 0 or more is in play.
bool Player::taggedIn(Others others) const {
    if (state.tagOrder < 0) return false;
    for (const Player& p : others) {
        if (p.id == id || p.state.tagOrder < 0 || p.team != team) continue;
        if (p.state.tagOrder == state.tagOrder) return id < p.id;
        return state.tagOrder < p.state.tagOrder;
    }
    return true;
}

// Returns an index into others for the first opposing fighter in play, or -1 when this one is out
// of play or none is found.
int Player::getTarget(Others others) const {
    if (!taggedIn(others)) return -1;
    for (size_t i = 0; i < others.size(); i++) {
        if (others[i].team != team && others[i].taggedIn(others)) return static_cast<int>(i);
    }
    return -1;
}

Vector2 Player::getCameraCenter(Others others) const {
    Vector2 sum;
    int count = 0;
    for (const Player& p : others) {
        if (p.taggedIn(others)) {
            sum += p.state.position;
            count++;
        }
    }
    // Nobody in play: the stage centre keeps every caller finite.
    if (count == 0) return {};
    return sum / static_cast<float>(count);
}

HitBox Player::getCollision(Others others) {
    if (!taggedIn(others)) return HitBox();
    state.moveFrame = PlayerSim::shownFrame(state);
    const Frame* own = PlayerSim::keyFrameAt(getAnimation(state.moveIndex), state.moveFrame);
    // Only the first four fighters can hit, one lastHitKeyFrame slot each.
    const int count = std::min(static_cast<int>(others.size()), 4);
    for (int i = 0; i < count; i++) {
        const Player& attacker = others[i];
        if (attacker.team == team) continue;
        const int attackerKeyFrame = attacker.getKeyFrame();
        int32_t& last = state.lastHitKeyFrame[i];
        // An attacker hits at most once per key frame: after it lands on its key frame 2 it is
        // skipped while still there, and the slot clears once it moves to another.
        if (last != -1 && last == attackerKeyFrame) continue;
        last = -1;
        const Frame* attack = PlayerSim::keyFrameAt(attacker.getAnimation(attacker.state.moveIndex),
                                                    PlayerSim::shownFrame(attacker.state));
        if (!attack || !own) continue;
        for (const HitBox& local : attack->hitBoxes) {
            const HitBox hit = PlayerSim::toWorld(attacker.state, local);
            for (const HurtBox& hurt : own->hurtBoxes) {
                // The first overlap found is returned in world space, its push already mirrored by
                // the attacker's facing.
                if (Real::rectangleInRectangle(PlayerSim::toWorld(state, hurt), hit)) {
                    last = attackerKeyFrame;
                    return hit;
                }
            }
        }
    }
    return HitBox();
}
