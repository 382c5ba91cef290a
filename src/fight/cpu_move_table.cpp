/*
 * Builds, for one fighter, a table of the custom moves the computer can type. For each slot it
 * tries typing the motion from standing, crouching and air, keeping a stance only when the probe's
 * move selection yields that very animation, and otherwise as a follow-up of a parent move. Each
 * entry is measured, and pairs whose data promises a combo are linked through followUps.
 */
#include "fight/cpu_move_table.h"

#include "fight/player_sim.h"

#include <algorithm>

namespace {
// Velocity lost per frame to gravity while above ground, and to friction while on it.
constexpr float Gravity = 0.25f;
constexpr float Friction = 0.25f;

bool startsFromAny(const Animation& a, std::initializer_list<int> categories) {
    return std::any_of(categories.begin(), categories.end(), [&](int c) { return a.from[c]; });
}

// Where the move's own impulses carry a fighter started from a standstill on the ground, after
// each frame; the same rules as the frame advance (custom moves slide with friction).
std::vector<Vector2> carriedByFrame(const Animation& a) {
    std::vector<Vector2> carried;
    Vector2 position;
    Vector2 velocity;
    const int count = a.getFrameCount();
    for (int f = 0; f < count; f++) {
        if (const Frame* key = PlayerSim::keyFrameAt(&a, f)) velocity += key->impulse;
        position += velocity;
        // Above ground only gravity acts; on or below it y is clamped to 0 and x speed loses
        // Friction per frame toward zero, e.g. 1.0 becomes 0.75, then 0.5.
        if (position.y > 0) {
            velocity.y -= Gravity;
        } else {
            position.y = 0;
            velocity.y = 0;
            if (velocity.x > 0) velocity.x = std::max(0.0f, velocity.x - Friction);
            if (velocity.x < 0) velocity.x = std::min(0.0f, velocity.x + Friction);
        }
        carried.push_back(position);
    }
    return carried;
}

// Bounding box of two rectangles whose y is the top edge and whose h extends downward; e.g.
// {0,10,5,4} and {3,12,4,2} give left 0, right 7, top 12, bottom 6, so {0,12,7,6}.
Rectangle unite(Rectangle a, const Rectangle& b) {
    const float left = std::min(a.x, b.x);
    const float right = std::max(a.x + a.w, b.x + b.w);
    const float top = std::max(a.y, b.y);
    const float bottom = std::min(a.y - a.h, b.y - b.h);
    return {left, top, right - left, top - bottom};
}

// Fills the frame data and strike list from the animation; the caller sets `animation` first, and
// the lists are only appended to, so it runs once per entry.
void measureInto(CpuMoveTable::Entry& e) {
    const Animation& a = *e.animation;
    e.category = a.category;
    e.grab = a.category == MoveCategory::Grab || a.category == MoveCategory::AirGrab;
    e.startup = a.getStartup();
    e.frameCount = a.getFrameCount();
    e.damage = a.getDamage();
    e.onHit = a.getOnHit();
    e.onBlock = a.getOnBlock();
    const std::vector<Vector2> carried = carriedByFrame(a);
    int start = 0;
    // Start far below any real value so the first hit box sets them; a move with no hit boxes
    // keeps -1e9.
    e.reach = -1e9f;
    e.top = -1e9f;
    for (const Frame& key : a.keyFrames) {
        if (key.duration > 0 && !key.hitBoxes.empty()) {
            CpuMoveTable::Strike s;
            s.start = start;
            s.end = start + key.duration;
            s.box = key.hitBoxes.front();
            for (const HitBox& box : key.hitBoxes) {
                s.box = unite(s.box, box);
                s.damage = std::max(s.damage, box.damage);
                s.hitStun = std::max(s.hitStun, box.hitStun);
                s.blockStun = std::max(s.blockStun, box.blockStun);
                s.knockdown = s.knockdown || box.knockdown;
            }
            // Offset from carriedByFrame at the strike's first frame; a start past the last frame
            // keeps the zero default.
            if (start < static_cast<int>(carried.size())) s.carried = carried[start];
            e.knockdown = e.knockdown || s.knockdown;
            // Reach and top count every keyframe with hit boxes, even ones without damage that are
            // not kept as strikes.
            e.reach = std::max(e.reach, s.carried.x + s.box.x + s.box.w);
            e.top = std::max(e.top, s.carried.y + s.box.y);
            if (s.damage > 0) e.strikes.push_back(s);
        }
        // Cancel frames come out in ascending order, which lets the combo search below take the
        // first one in range as the earliest.
        for (int f = 0; f < key.duration; f++)
            if (a.getCancel(start + f)) e.cancelFrames.push_back(start + f);
        start += std::max(0, key.duration);
    }
}

// The slot the fighter would be in when typing from `stance`, for checking what comes out.
int stanceSlot(CpuMoveTable::Stance stance) {
    switch (stance) {
    case CpuMoveTable::Stance::Crouching:
        return Move::Crouch;
    case CpuMoveTable::Stance::Air:
        return Move::JumpForwards;
    default:
        return Move::Stand;
    }
}

// What the move selection picks from `keys` typed while in slot `current`.
const Animation* outcome(Player& probe, int current, const std::vector<CpuKey>& keys) {
    // The probe is reset on each call so an earlier check's history cannot turn the typing into
    // another move; keys go in as if facing right, newest at index 0.
    probe.state = Player::State();
    probe.state.moveIndex = current;
    for (const CpuKey& key : keys) {
        for (int i = Button::History - 1; i > 0; i--)
            probe.state.inputHistory[i] = probe.state.inputHistory[i - 1];
        probe.state.inputHistory[0] = key.toFlag(1);
    }
    PlayerSim::InputBuffer buffer;
    PlayerSim::buildInputBuffer(probe.state, buffer);
    const int slot = PlayerSim::searchBestMove(probe, buffer.view());
    return slot < 0 ? nullptr : probe.getAnimation(slot);
}

// The slot of an animation this follow-up may start from, or -1.
int parentSlot(const Player& fighter, const Animation& a) {
    // The first custom slot whose animation this one may follow, matched by name or by the from
    // flag of its category.
    for (int s = Move::Custom00; s <= Move::Custom24; s++) {
        const Animation* parent = fighter.getAnimation(s);
        if (!parent) continue;
        if (a.customFrom == parent->name) return s;
        if (parent->category >= 0 && parent->category < MoveCategory::Total && a.from[parent->category])
            return s;
    }
    return -1;
}
} // namespace

CpuMoveTable::Entry CpuMoveTable::measure(const Animation& animation) {
    Entry e;
    e.animation = &animation;
    measureInto(e);
    return e;
}

// Matches when this move lists the current animation's category in `from` or names it in
// customFrom; a category out of range matches only by name.
bool CpuMoveTable::Entry::startsFrom(const Animation* current) const {
    if (!current || !animation) return false;
    const bool known = current->category >= 0 && current->category < MoveCategory::Total;
    return (known && animation->from[current->category]) || animation->customFrom == current->name;
}

CpuMoveTable::CpuMoveTable(const Player& fighter) {
    // A copy that only ever runs the move selection, to see which move a typing gives.
    Player probe = fighter;
    for (int slot = Move::Custom00; slot <= Move::Custom24; slot++) {
        const Animation* a = fighter.getAnimation(slot);
        const std::string& motion = fighter.config.motions[slot];
        if (!a || motion.empty() || a->getStartup() < 0) continue;
        // Each move once: of two slots giving the same move from the same stance the first that
        // types it is kept.
        struct Try {
            Stance stance;
            bool possible;
        };
        const Try tries[] = {
            {Stance::Standing, startsFromAny(*a, {MoveCategory::Stand, MoveCategory::WalkForwards,
                                                  MoveCategory::WalkBackwards})},
            {Stance::Crouching, a->from[MoveCategory::Crouch]},
            {Stance::Air, startsFromAny(*a, {MoveCategory::Jump, MoveCategory::JumpForwards,
                                             MoveCategory::JumpBackwards})},
        };
        bool typed = false;
        for (const Try& t : tries) {
            // Stops at the first stance that types the move, so a standing entry hides crouching
            // and air versions of the same slot.
            if (!t.possible || typed) continue;
            const bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
                return e.animation == a && e.stance == t.stance;
            });
            if (known) {
                typed = true;
                continue;
            }
            // Tries pace 2, then 3: a motion the selection misses at the quick pace may still come
            // out when held one frame longer.
            for (int pace = MotionTypist::Pace; pace <= MotionTypist::Pace + 1 && !typed; pace++) {
                std::vector<CpuKey> keys =
                    MotionTypist::type(motion, CpuKey{}, t.stance == Stance::Crouching, pace);
                // The typing is kept only if, from the stance's slot, the selection picks this
                // exact animation.
                if (keys.empty() || outcome(probe, stanceSlot(t.stance), keys) != a) continue;
                Entry e;
                e.slot = slot;
                e.animation = a;
                e.stance = t.stance;
                e.keys = std::move(keys);
                measureInto(e);
                entries.push_back(std::move(e));
                typed = true;
            }
        }
        if (typed) continue;
        // Reached only from another move: a target combo, a cancel into a special.
        const int parent = parentSlot(fighter, *a);
        if (parent < 0) continue;
        // Follow-ups are typed standing at the default pace only, and checked from the parent's
        // slot.
        std::vector<CpuKey> keys = MotionTypist::type(motion, CpuKey{}, false);
        if (keys.empty() || outcome(probe, parent, keys) != a) continue;
        const bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.animation == a && e.stance == Stance::FollowUp;
        });
        if (known) continue;
        Entry e;
        e.slot = slot;
        e.animation = a;
        e.stance = Stance::FollowUp;
        e.keys = std::move(keys);
        measureInto(e);
        entries.push_back(std::move(e));
    }

    // Combos the data promises: a move that may start from a cancel frame of another, after that
    // one has hit, and strikes while the hit stun still holds.
    for (Entry& first : entries) {
        if (first.strikes.empty()) continue;
        const Strike& hit = first.strikes.front();
        for (size_t j = 0; j < entries.size(); j++) {
            const Entry& next = entries[j];
            // Air moves and moves without strikes are never linked as follow-ups.
            if (next.strikes.empty() || next.stance == Stance::Air) continue;
            if (!next.startsFrom(first.animation)) continue;
            // It strikes one step after its active frame shows, as the first did.
            const int latest = hit.start + hit.hitStun - next.startup - 1;
            int earliest = -1;
            for (const int c : first.cancelFrames) {
                // The earliest cancel frame after the hit starts and no later than latest; without
                // one there is no combo link.
                if (c > hit.start && c <= latest) {
                    earliest = c;
                    break;
                }
            }
            if (earliest < 0) continue;
            first.followUps.push_back({static_cast<int>(j), earliest, latest});
        }
    }
    // Air and follow-up entries do not count toward groundReach; with no ground strikes it stays
    // 0.
    for (const Entry& e : entries)
        if (e.stance == Stance::Standing || e.stance == Stance::Crouching)
            longestGroundReach = std::max(longestGroundReach, e.reach);
}

// Each slot has at most one entry, since the constructor stops at the first stance or follow-up
// that types it.
const CpuMoveTable::Entry* CpuMoveTable::bySlot(int slot) const {
    for (const Entry& e : entries)
        if (e.slot == slot) return &e;
    return nullptr;
}
