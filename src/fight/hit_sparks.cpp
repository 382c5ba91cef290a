#include "fight/hit_sparks.h"

#include "fight/player_sim.h"
#include "services/render_instance.h"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/VertexArray.hpp>

#include <algorithm>
#include <cmath>

namespace {
constexpr float Pi = 3.14159265358979f;

// Size (world units), rays and colours of each kind: a warm burst for a hit, a larger, redder
// one with a ring for a heavy hit, a cold fan thrown back towards the attacker for a block.
struct Look {
    float radius;
    int rays;
    int life;
    sf::Color core, ray, edge;
};

const Look Looks[] = {
    {9, 8, 8, sf::Color(255, 250, 200), sf::Color(255, 226, 80), sf::Color(255, 160, 40)},
    {15, 12, 12, sf::Color(255, 196, 110), sf::Color(255, 120, 30), sf::Color(220, 30, 20)},
    {11, 7, 8, sf::Color(200, 240, 255), sf::Color(90, 200, 255), sf::Color(40, 110, 255)},
};

bool blocking(const Player& p) {
    return p.state.moveIndex == Move::StandBlock || p.state.moveIndex == Move::CrouchBlock;
}

// Where a blow lands: the leading end of the striking box (inset by the padding that boxes get
// around a limb), at its middle height, but never past the struck fighter's middle: at point
// blank the limb reaches through the drawn body.
Vector2 contactPoint(const HitBox& hit, const Player& struck, int direction) {
    const float inset = std::min(5.0f, hit.w / 4);
    const float lead = direction > 0 ? hit.x + hit.w - inset : hit.x + inset;
    const float middle = struck.state.position.x;
    const float x = direction > 0 ? std::min(lead, middle) : std::max(lead, middle);
    return {std::clamp(x, hit.x, hit.x + hit.w), hit.y - hit.h / 2};
}

// The box of `attacker` that struck: its first box of the keyframe the struck fighter recorded.
const HitBox* strikingBox(const Player& attacker, int keyFrame, HitBox& out) {
    const Animation* animation = attacker.getAnimation(attacker.state.moveIndex);
    if (!animation || keyFrame < 0 || keyFrame >= animation->getKeyFrameCount()) return nullptr;
    const std::vector<HitBox>& boxes = animation->keyFrames[keyFrame].hitBoxes;
    const auto found = std::find_if(boxes.begin(), boxes.end(), [](const HitBox& b) { return b.damage > 0; });
    if (found == boxes.end()) return nullptr;
    out = PlayerSim::toWorld(attacker.state, *found);
    return &out;
}

sf::Color faded(sf::Color c, float alpha) {
    c.a = static_cast<sf::Uint8>(std::clamp(alpha, 0.0f, 1.0f) * 255);
    return c;
}

void addTriangle(sf::VertexArray& v, sf::Vector2f a, sf::Vector2f b, sf::Vector2f c, sf::Color ca,
                 sf::Color cb) {
    v.append(sf::Vertex(a, ca));
    v.append(sf::Vertex(b, cb));
    v.append(sf::Vertex(c, cb));
}
} // namespace

std::vector<HitSpark> getHitSparks(Player::Others players) {
    std::vector<HitSpark> sparks;
    for (const Player& struck : players) {
        const Player::State& s = struck.state;
        // The step that lands a blow sets the request; the hit stop that follows is negative.
        if (s.freezeRequest <= 0 && s.freeze >= 0) continue;
        for (std::size_t i = 0; i < players.size() && i < 4; ++i) {
            const Player& attacker = players[i];
            if (attacker.team == struck.team || s.lastHitKeyFrame[i] < 0) continue;
            HitBox box;
            if (!strikingBox(attacker, s.lastHitKeyFrame[i], box)) continue;
            HitSpark spark;
            spark.kind = blocking(struck)              ? HitSpark::Block
                         : box.damage > HeavyHitDamage ? HitSpark::HeavyHit
                                                       : HitSpark::Hit;
            const int stop = spark.kind == HitSpark::Block ? box.blockStun : box.damage;
            spark.age = s.freeze < 0 ? std::max(1, stop + s.freeze + 1) : 0;
            spark.life = Looks[spark.kind].life;
            if (spark.age >= spark.life) continue;
            spark.direction = attacker.state.facing;
            spark.point = contactPoint(box, struck, spark.direction);
            sparks.push_back(spark);
            break;
        }
    }
    return sparks;
}

void drawHitSpark(sf::RenderTarget& target, const HitSpark& spark) {
    const Look& look = Looks[spark.kind];
    const sf::Vector2u pixels = target.getSize();
    const Vector2 size(static_cast<float>(pixels.x), static_cast<float>(pixels.y));
    const Camera& camera = g::video.camera;
    const Vector2 centre = camera.getScreen(spark.point, size);
    const float scale = camera.w > 0 ? size.x / camera.w : 1;
    // Bursts out quickly, then thins and fades over the last frames.
    const float t = static_cast<float>(spark.age) / static_cast<float>(spark.life);
    const float radius = look.radius * scale * (0.55f + 0.6f * std::sqrt(t));
    const float alpha = t < 0.6f ? 1.0f : 1.0f - (t - 0.6f) / 0.4f;
    const sf::Vector2f c(centre.x, centre.y);
    sf::VertexArray v(sf::Triangles);
    // Screen y grows downwards; a block throws its fan back the way the blow came.
    const float towards = spark.direction > 0 ? 0.0f : Pi;
    const float spread = spark.kind == HitSpark::Block ? Pi * 0.9f : 2 * Pi;
    const float turn = 0.35f * static_cast<float>(spark.age % 3);
    for (int r = 0; r < look.rays; ++r) {
        float angle;
        if (spark.kind == HitSpark::Block)
            angle = towards + Pi - spread / 2 + spread * (static_cast<float>(r) + 0.5f) / look.rays;
        else
            angle = turn + 2 * Pi * static_cast<float>(r) / look.rays;
        const float length = radius * (r % 2 ? 0.7f : 1.0f);
        const float width = radius * 0.16f;
        const sf::Vector2f dir(std::cos(angle), -std::sin(angle)), side(-dir.y, dir.x);
        addTriangle(v, c + dir * length, c + side * width, c - side * width, faded(look.edge, alpha),
                    faded(look.ray, alpha));
    }
    // The core: a disc over the rays' roots.
    const int segments = 16;
    const float core = radius * (spark.kind == HitSpark::HeavyHit ? 0.45f : 0.38f);
    for (int k = 0; k < segments; ++k) {
        const float a0 = 2 * Pi * static_cast<float>(k) / segments,
                    a1 = 2 * Pi * static_cast<float>(k + 1) / segments;
        addTriangle(v, c, c + sf::Vector2f(std::cos(a0), std::sin(a0)) * core,
                    c + sf::Vector2f(std::cos(a1), std::sin(a1)) * core, faded(look.core, alpha),
                    faded(look.core, alpha));
    }
    if (spark.kind == HitSpark::HeavyHit) {
        // A ring around the burst for the heavy hit.
        const float inner = radius * 1.05f, outer = radius * 1.2f;
        for (int k = 0; k < 24; ++k) {
            const float a0 = 2 * Pi * static_cast<float>(k) / 24,
                        a1 = 2 * Pi * static_cast<float>(k + 1) / 24;
            const sf::Vector2f u0(std::cos(a0), std::sin(a0)), u1(std::cos(a1), std::sin(a1));
            const sf::Color ring = faded(look.edge, alpha * 0.85f);
            addTriangle(v, c + u0 * inner, c + u0 * outer, c + u1 * outer, ring, ring);
            addTriangle(v, c + u0 * inner, c + u1 * outer, c + u1 * inner, ring, ring);
        }
    }
    target.draw(v);
}

void drawHitSparks(sf::RenderTarget& target, Player::Others players) {
    for (const HitSpark& spark : getHitSparks(players))
        drawHitSpark(target, spark);
}
