/*
 * Advances one fighter by one step. advanceFrame runs fixed stages in order: hit stop, frame and
 * sound, stun countdown, cancel, incoming hit, movement, then gravity in the air or, on the
 * ground, move endings, control and tag waiting, and last the head aim. Each stage reads the other
 * fighters from the span as they stood at the step's start and writes only this fighter, sounds
 * aside, so a change made now reaches the others on their next step.
 */
#include "fight/player.h"

#include "fight/player_sim.h"
#include "services/audio.h"
#include "services/save.h"

#include <algorithm>
#include <numbers>

namespace {
constexpr float Gravity = 0.25f;
constexpr float Friction = 0.25f;
// World units: a fighter in play stays within 112 of the camera centre and 16 inside the stage
// edge; a waiting mate leaves a band 144 either side of the centre and parks 64 past the edge.
constexpr float ViewReach = 128 - 16;
constexpr float StageRight = StageBounds.x + StageBounds.w;
constexpr float StageReach = StageRight - 16;
constexpr float TagZone = 128 + 16;
constexpr float ParkX = StageRight + 64;
constexpr float TagInPast = 16;
constexpr int HardHit = 10;
constexpr float Pi = std::numbers::pi_v<float>;
// Every push-apart round moves one unit, so it is done long before this; the cap only stops a
// fighter flung so far out that a unit no longer changes its float position.
constexpr int MaxPushRounds = 64;

void playSound(const std::string& name) {
    g::audio.playSound(g::save.getSound(name), true);
}

// The hit stop; the input history is kept even while frozen, so a motion entered during a
// freeze still counts. True when the fighter is frozen and the step ends.
bool updateFreeze(Player& self, Player::Others others) {
    Player::State& s = self.state;
    if (s.freeze > 0)
        s.freeze -= 1;
    else if (s.freeze < 0)
        s.freeze += 1;
    for (int i = Button::History - 1; i > 0; i--)
        s.inputHistory[i] = s.inputHistory[i - 1];
    s.inputHistory[0] = self.input;
    int request = 0;
    for (const Player& p : others)
        request = std::max(request, p.state.freezeRequest);
    // Everyone freezes for the largest request among the fighters; the one whose own request is
    // pending gets it negated. A request of 12 sets 12 or -12, which counts to 0, so this step and
    // the next 11 are frozen.
    if (request > 0) s.freeze = s.freezeRequest > 0 ? -request : request;
    s.freezeRequest = 0;
    return s.freeze != 0;
}

void tryCancel(Player& self, Player::Others others) {
    Player::State& s = self.state;
    s.moveFrame = PlayerSim::shownFrame(s);
    const Animation* animation = self.getAnimation(s.moveIndex);
    // Only a frame marked as cancellable, on a fighter in play, can cancel.
    if (!animation || !animation->getCancel(s.moveFrame) || !self.taggedIn(others)) return;
    PlayerSim::InputBuffer buffer;
    PlayerSim::buildInputBuffer(s, buffer);
    const int best = PlayerSim::searchBestMove(self, buffer.view());
    if (best == -1) return;
    // Zeroed before setMove because setMove keeps the frame of an unchanged move, so cancelling
    // into the move already running restarts it.
    s.moveFrame = 0;
    self.setMove(best, false);
    // The emptied history keeps the motion just used from matching again at the next cancel frame.
    for (Button::Flag& entry : s.inputHistory)
        entry = Button::Flag();
}

bool holdingBack(const Player& self) {
    const float x = self.getSOCD(0).x;
    return (self.state.facing == 1 && x < 0) || (self.state.facing == -1 && x > 0);
}

void takeHit(Player& self, const HitBox& hit) {
    if (hit.damage <= 0) return;
    Player::State& s = self.state;
    // By move group, Stand and Crouch cover walking too; holding back means pushing away from the
    // fighter's facing.
    const bool canBlock = self.inMove(Move::Stand) || self.inMove(Move::StandBlock) ||
                          self.inMove(Move::Crouch) || self.inMove(Move::CrouchBlock);
    if (canBlock && holdingBack(self)) {
        // A block sets the push instead of adding to it, deals no damage and asks for a hit stop
        // as long as the block stun.
        s.velocity.x = hit.force.x;
        s.stun = hit.blockStun;
        s.freezeRequest = hit.blockStun;
        const bool standing = self.inMove(Move::Stand) || self.inMove(Move::StandBlock);
        self.setMove(standing ? Move::StandBlock : Move::CrouchBlock, false);
        playSound("block");
        return;
    }
    // dealDamage also requests a hit stop as long as the damage, which every fighter picks up in
    // updateFreeze on the next step.
    self.dealDamage(hit.damage);
    s.velocity.x += hit.force.x;
    s.velocity.y = hit.force.y;
    if (hit.knockdown) {
        self.setMove(Move::KnockDown, false);
    } else if (s.position.y > 0 || s.velocity.y > 0) {
        self.setMove(Move::JumpCombo, true);
    } else if (self.inMove(Move::Crouch) || self.inMove(Move::CrouchBlock) ||
               self.inMove(Move::CrouchCombo)) {
        self.setMove(Move::CrouchCombo, true);
        s.stun = hit.hitStun;
    } else {
        self.setMove(Move::StandCombo, false);
        s.stun = hit.hitStun;
    }
    playSound(hit.damage > HardHit ? "hit_hard" : "hit_light");
}

// Impulse and velocity, then push-apart, view and stage limits.
void moveBody(Player& self, Player::Others others, int target) {
    Player::State& s = self.state;
    s.moveFrame = PlayerSim::shownFrame(s);
    if (const Frame* key = PlayerSim::keyFrameAt(self.getAnimation(s.moveIndex), s.moveFrame))
        s.velocity += Vector2(key->impulse.x * static_cast<float>(s.facing), key->impulse.y);
    s.position += s.velocity;

    if (target != -1) {
        const Vector2 other = others[target].state.position;
        for (int round = 0;
             round < MaxPushRounds && (s.position - other).getDistance() < PlayerSim::PushDistance; round++) {
            // One unit away from the target each round; at the same x it steps toward 0, and from
            // exactly 0 it steps to -1.
            if (other.x > s.position.x)
                s.position.x -= 1;
            else if (other.x == s.position.x)
                s.position.x += s.position.x < 0 ? 1 : -1;
            else
                s.position.x += 1;
        }
    }

    if (!self.taggedIn(others)) return;
    const bool anyoneInPlay =
        std::any_of(others.begin(), others.end(), [&](const Player& p) { return p.taggedIn(others); });
    if (anyoneInPlay) {
        const Vector2 centre = self.getCameraCenter(others);
        // With the camera centred at 50, x is held within -62 to 162; the stage limit after it
        // wins over the view limit.
        s.position.x = std::clamp(s.position.x, centre.x - ViewReach, centre.x + ViewReach);
    }
    s.position.x = std::clamp(s.position.x, -StageReach, StageReach);
}

// Move endings on the ground; each sees the moves set by the ones before it, so a finished
// custom move can still fall into the knock-down of a fighter at 0 health.
void endMoves(Player& self) {
    Player::State& s = self.state;
    if (self.inMove(Move::Custom00) && self.doneMove()) self.setMove(Move::Stand, false);
    if (self.inMove(Move::Jump) && self.doneMove()) self.setMove(Move::Stand, false);
    if (self.inMove(Move::Taunt) && self.doneMove()) {
        self.setMove(Move::Stand, false);
        // Moving behind the mate in tag order hands play over: with both at order 0 the lower id
        // plays, and once it taunts its order 1 loses to the mate's 0.
        s.tagOrder += 1;
    }
    if (s.health <= 0) {
        self.setMove(Move::KnockDown, false);
        // A negative order takes the fighter out of play for good, and taggedIn skips it when
        // checking its mates.
        if (self.doneMove()) s.tagOrder = -1;
    }
    if ((self.inMove(Move::TagIn) || self.inMove(Move::TagOut)) && self.doneMove())
        self.setMove(Move::Stand, false);
    if (self.inMove(Move::JumpCombo)) self.setMove(Move::GetUp, false);
    if (self.inMove(Move::KnockDown) && s.health > 0) self.setMove(Move::GetUp, false);
    if ((self.inMove(Move::StandCombo) || self.inMove(Move::StandBlock)) && s.stun == 0)
        self.setMove(Move::Stand, false);
    if ((self.inMove(Move::CrouchCombo) || self.inMove(Move::CrouchBlock)) && s.stun == 0)
        self.setMove(Move::Crouch, false);
    if (self.inMove(Move::GetUp) && self.doneMove()) self.setMove(Move::Stand, false);
}

void playerControl(Player& self, Player::Others others, int target) {
    Player::State& s = self.state;
    if (target != -1) s.facing = others[target].state.position.x > s.position.x ? 1 : -1;
    const Vector2 d = self.getSOCD(0);
    // Directions are read against facing: holding right walks forwards when facing 1 and backwards
    // when facing -1.
    const float forward = static_cast<float>(s.facing);
    if (d.y == 0) {
        if (self.input.Taunt)
            self.setMove(Move::Taunt, false);
        else if (d.x == forward)
            self.setMove(Move::WalkForwards, true);
        else if (d.x == -forward)
            self.setMove(Move::WalkBackwards, true);
        else
            self.setMove(Move::Stand, true);
    } else if (d.y > 0) {
        if (d.x == forward)
            self.setMove(Move::JumpForwards, false);
        else if (d.x == -forward)
            self.setMove(Move::JumpBackwards, false);
        else
            self.setMove(Move::Jump, false);
    } else {
        self.setMove(Move::Crouch, true);
    }
}

// The team mate who waits walks out, stays parked, and walks in when its partner
// taunts or falls.
void waitForTag(Player& self, Player::Others others) {
    Player::State& s = self.state;
    int partner = -1;
    bool partnerDown = false;
    for (size_t i = 0; i < others.size(); i++) {
        const Player& p = others[i];
        if (p.team != self.team || p.id == self.id || !p.taggedIn(others)) continue;
        partner = static_cast<int>(i);
        partnerDown = p.inMove(Move::Taunt) || p.state.health <= 0;
    }
    const Vector2 centre = self.getCameraCenter(others);
    // partnerDown is only set along with partner, so others[partner] below is in range.
    if (partnerDown) {
        s.position.x = std::clamp(s.position.x, centre.x - TagZone, centre.x + TagZone);
        const float partnerX = others[partner].state.position.x;
        // Walks in until it has passed the partner by 16 in its facing direction: facing 1 with
        // the partner at 50, it walks while x is under 66.
        const bool walkIn = (s.facing == 1 && s.position.x < partnerX + TagInPast) ||
                            (s.facing == -1 && s.position.x > partnerX - TagInPast);
        if (walkIn)
            self.setMove(Move::TagIn, true);
        else
            self.setMove(Move::Stand, false);
    } else if (centre.x - TagZone < s.position.x && s.position.x < centre.x + TagZone) {
        self.setMove(Move::TagOut, true);
    } else if (partner != -1) {
        s.facing = others[partner].state.facing;
        // Outside the band it takes the partner's facing and parks off stage, at -ParkX for facing
        // 1 and ParkX for facing -1, with no velocity.
        s.position = {s.facing == 1 ? -ParkX : ParkX, 0};
        s.velocity = {};
    }
}

void stayGrounded(Player& self, Player::Others others, int target) {
    Player::State& s = self.state;
    s.position.y = 0;
    s.velocity.y = 0;
    // Neutral moves stop dead on the ground; anything else slides with friction, e.g. 0.6 goes to
    // 0.35, 0.1, then 0.
    if (self.inMove(Move::Stand) || self.inMove(Move::Crouch) || self.inMove(Move::TagIn) ||
        self.inMove(Move::TagOut) || self.inMove(Move::Jump)) {
        s.velocity.x = 0;
    } else {
        if (s.velocity.x > 0) s.velocity.x = std::max(0.0f, s.velocity.x - Friction);
        if (s.velocity.x < 0) s.velocity.x = std::min(0.0f, s.velocity.x + Friction);
    }
    // Move endings run before control, so a fighter that has just returned to Stand or Crouch can
    // act in the same step.
    endMoves(self);
    if (self.taggedIn(others)) {
        if (self.inMove(Move::Stand) || self.inMove(Move::Crouch)) playerControl(self, others, target);
    } else if (s.health > 0) {
        waitForTag(self, others);
    }
}

void aimHead(Player& self, Player::Others others, int target) {
    Player::State& s = self.state;
    if (s.health <= 0) return;
    // With no target or while stunned it looks straight ahead: 0 facing 1, pi facing -1.
    if (target == -1 || s.stun != 0) {
        s.lookAngle = s.facing == 1 ? 0 : Pi;
        return;
    }
    const Player& other = others[target];
    // The target is a const copy, so its pose comes from worldPose at its shown frame instead of
    // the non-const getSkeleton.
    const Vector2 theirs =
        PlayerSim::worldPose(other, PlayerSim::shownFrame(other.state)).joints[Joint::Head];
    const Vector2 mine = self.getSkeleton().joints[Joint::Head];
    float angle = (theirs - mine).getAngle();
    // The look stays within 45 degrees of straight ahead: facing 1 clamps to plus or minus pi/4,
    // and facing -1 pushes any angle between -3pi/4 and 3pi/4 out to the nearer of those two.
    if (s.facing == 1) {
        angle = std::clamp(angle, -Pi / 4, Pi / 4);
    } else if (s.facing == -1) {
        if (angle >= 0 && angle < 3 * Pi / 4)
            angle = 3 * Pi / 4;
        else if (angle > -3 * Pi / 4 && angle <= 0)
            angle = -3 * Pi / 4;
    }
    s.lookAngle = angle;
}
} // namespace

void Player::advanceFrame(Others others) {
    const int target = getTarget(others);
    // A frozen step ends here, after only the freeze state and the input history are updated.
    if (updateFreeze(*this, others)) return;
    // The frame is clamped for the knock-down hold first, so the sound and the advance start from
    // the frame shown.
    state.moveFrame = PlayerSim::shownFrame(state);
    if (const Animation* animation = getAnimation(state.moveIndex)) {
        const std::string& sound = animation->getSound(state.moveFrame);
        if (!sound.empty()) playSound(sound);
    }
    state.moveFrame += 1;
    if (state.stun > 0) state.stun -= 1;
    tryCancel(*this, others);
    // The hit comes after the cancel, so a hit this step overrides a move just cancelled into.
    takeHit(*this, getCollision(others));
    moveBody(*this, others, target);
    if (state.position.y > 0)
        state.velocity.y -= Gravity;
    else
        stayGrounded(*this, others, target);
    aimHead(*this, others, target);
    input = Button::Flag();
}
