/*
 * Draws a skeleton's body with clothing onto a render target. Skeleton::draw makes one BodyCanvas
 * and walks the skeleton's section order, and each section calls its part drawers. These derive
 * endpoints and widths from the joints and pass them to drawBone, or build the torso grid in
 * drawTorso. Both add quads per clothing item to the canvas's batch, so later items cover earlier
 * ones and later sections cover earlier sections. The batch sends its last run when the canvas is
 * destroyed at the end of Skeleton::draw.
 */
#include "model/skeleton_draw.h"

#include "model/clothing.h"
#include "model/skeleton.h"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <array>

namespace {
using namespace Joint;

// The angle that turns a direction straight up, to twelve decimals as the pose tests use it.
constexpr double Upright = 1.570796326795;

// The sum is taken in double and narrowed once, so the angle constants keep their precision until
// the end.
float addAngle(float angle, double offset) {
    return static_cast<float>(static_cast<double>(angle) + offset);
}

Vector2 midpoint(Vector2 a, Vector2 b) {
    return (a + b) / 2.0f;
}

// How much larger an item's texture is than the base layer's, per texture axis.
Vector2 scaleAgainst(const sf::Texture& texture, const sf::Texture& base) {
    const sf::Vector2u t = texture.getSize();
    const sf::Vector2u b = base.getSize();
    return {static_cast<float>(t.x) / static_cast<float>(b.x),
            static_cast<float>(t.y) / static_cast<float>(b.y)};
}

// This length sets limb sizes: arms are a fifth of it wide and the head half of it. In the default
// pose it is 30, giving arms 6 and the head 15.
float torsoLength(const Skeleton& s) {
    return (s.getJoint(Neck) - s.getJoint(Pelvis)).getDistance();
}
} // namespace

// The size is the target's pixel size, so the camera maps world points into whichever target is
// drawn to.
BodyCanvas::BodyCanvas(sf::RenderTarget& target, const Camera& camera) : batch(target), camera(camera) {
    const sf::Vector2u pixels = target.getSize();
    size = {static_cast<float>(pixels.x), static_cast<float>(pixels.y)};
}

void drawBone(BodyCanvas& canvas, const std::vector<Clothing>& clothes, int textureIndex, Vector2 base,
              Vector2 tip, float width, bool flip) {
    // Both checks use the first item: without it, or without its texture for this part, no item
    // draws the part.
    if (clothes.empty()) return;
    const sf::Texture* baseTexture = clothes[0].textures[textureIndex];
    if (baseTexture == nullptr) return;

    // Two corners sit around each end of the bone, each `half` from its joint, one on each side.
    // They run in order around the quad, so QuadBatch's triangles 0-1-2 and 0-2-3 cover it.
    const Vector2 centre = midpoint(base, tip);
    const float theta = (tip - base).getAngle();
    const float half = width / 2;
    const std::array<Vector2, 4> corners = {
        base.translate(addAngle(theta, 2.3561944901925003), half),
        tip.translate(addAngle(theta, 0.7853981633975), half),
        tip.translate(addAngle(theta, -0.7853981633975), half),
        base.translate(addAngle(theta, -2.3561944901925003), half),
    };

    for (const Clothing& item : clothes) {
        const sf::Texture* texture = item.textures[textureIndex];
        // An item without this part's texture adds nothing and leaves the layers below visible.
        if (texture == nullptr) continue;
        const Vector2 scale = scaleAgainst(*texture, *baseTexture);
        const float w = static_cast<float>(texture->getSize().x);
        const float h = static_cast<float>(texture->getSize().y);
        std::array<sf::Vector2f, 4> uv = {sf::Vector2f(0, 0), sf::Vector2f(w, 0), sf::Vector2f(w, h),
                                          sf::Vector2f(0, h)};
        // Swapping corners 0 and 3 and corners 1 and 2 exchanges the texture's top and bottom
        // rows, which mirrors the image across the bone.
        if (flip) {
            std::swap(uv[0], uv[3]);
            std::swap(uv[1], uv[2]);
        }
        std::array<sf::Vertex, 4> quad;
        for (int j = 0; j < 4; j++) {
            // Scale along the bone in x and across it in y.
            Vector2 p = corners[j].rotate(-theta, centre);
            // Scaling acts about the bone's midpoint, so an item twice the base's texture width
            // reaches equally far past both joints.
            p = centre + (p - centre) * scale;
            p = p.rotate(theta, centre);
            quad[j] = sf::Vertex(canvas.toScreen(p), item.color, uv[j]);
        }
        canvas.batch.add(texture, quad);
    }
}

void drawTorso(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes) {
    if (clothes.empty()) return;
    // Both flips are judged on an upright copy of the skeleton. A flipped top shows the back
    // texture, and each flip chooses which shoulder and which hip go to column 0.
    const bool topFlipped = s.torsoTopFlipped();
    const bool bottomFlipped = s.torsoBottomFlipped();
    const int part = topFlipped ? ClothingPart::TorsoBack : ClothingPart::TorsoFront;
    const sf::Texture* baseTexture = clothes[0].textures[part];
    if (baseTexture == nullptr) return;

    // Column 0 holds the shoulder and hip that lie at smaller x once the torso stands upright.
    Vector2 grid[3][3];
    // Row 0 is the shoulder line with the neck in the middle, and row 2 is the hip line with the
    // pelvis. Row 1 holds the midpoints between them.
    grid[0][0] = s.getJoint(Shoulder + (topFlipped ? 0 : 1));
    grid[0][1] = s.getJoint(Neck);
    grid[0][2] = s.getJoint(Shoulder + (topFlipped ? 1 : 0));
    grid[2][0] = s.getJoint(Hip + (bottomFlipped ? 0 : 1));
    grid[2][1] = s.getJoint(Pelvis);
    grid[2][2] = s.getJoint(Hip + (bottomFlipped ? 1 : 0));
    for (int c = 0; c < 3; c++)
        grid[1][c] = midpoint(grid[0][c], grid[2][c]);
    const Vector2 centre = grid[1][1];
    // Rotating by rho stands the torso upright about its centre, so the scale acts along the
    // texture's axes; rotating by -rho then puts it back.
    const float rho =
        static_cast<float>(Upright - static_cast<double>((s.getJoint(Neck) - s.getJoint(Pelvis)).getAngle()));

    // There are four quads, each a quarter of the grid listed around its cell, so each quarter of
    // the texture follows its own joints.
    static constexpr int Quads[4][4][2] = {
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
        {{0, 1}, {0, 2}, {1, 2}, {1, 1}},
        {{1, 0}, {1, 1}, {2, 1}, {2, 0}},
        {{1, 1}, {1, 2}, {2, 2}, {2, 1}},
    };
    for (const Clothing& item : clothes) {
        const sf::Texture* texture = item.textures[part];
        if (texture == nullptr) continue;
        const Vector2 scale = scaleAgainst(*texture, *baseTexture);
        const float w = static_cast<float>(texture->getSize().x);
        const float h = static_cast<float>(texture->getSize().y);
        sf::Vertex vertex[3][3];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                Vector2 p = grid[r][c].rotate(rho, centre);
                p = centre + (p - centre) * scale;
                p = p.rotate(-rho, centre);
                // Grid point (r, c) takes texture point (c * w / 2, r * h / 2); for a 64 by 96
                // texture the centre takes (32, 48).
                vertex[r][c] =
                    sf::Vertex(canvas.toScreen(p), item.color,
                               sf::Vector2f(static_cast<float>(c) * w / 2, static_cast<float>(r) * h / 2));
            }
        }
        for (const auto& q : Quads) {
            canvas.batch.add(texture, {vertex[q[0][0]][q[0][1]], vertex[q[1][0]][q[1][1]],
                                       vertex[q[2][0]][q[2][1]], vertex[q[3][0]][q[3][1]]});
        }
    }
}

void drawNeck(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes) {
    const Vector2 neck = s.getJoint(Neck);
    // The width is a third of the two neck-to-shoulder distances added together. In the default
    // pose the shoulders lie 10 to either side of the neck, giving about 6.67.
    const float width =
        ((s.getJoint(Shoulder) - neck).getDistance() + (s.getJoint(Shoulder + 1) - neck).getDistance()) / 3;
    drawBone(canvas, clothes, ClothingPart::Neck, neck, s.getJoint(Head), width, false);
}

void drawHead(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, float look) {
    const float length = torsoLength(s);
    const Vector2 head = s.getJoint(Head);
    // The head image stands on the head joint, "up" relative to the gaze, mirrored when looking
    // towards negative x.
    const bool facingPositive = -Upright <= static_cast<double>(look) && static_cast<double>(look) < Upright;
    // The top is a quarter of the torso length from the head joint, a right angle off the gaze.
    // With the default torso length of 30 this bone is 7.5 long and 15 wide.
    const Vector2 top = head.translate(addAngle(look, facingPositive ? Upright : -Upright), length / 4);
    drawBone(canvas, clothes, ClothingPart::Head, head, top, length / 2, !facingPositive);
}

namespace {
// The arm chain starts half an arm's width from the shoulder towards the hip, keeping the
// joints' relative vectors.
struct ArmChain {
    Vector2 shoulder, elbow, wrist, hand;
};

ArmChain armChain(const Skeleton& s, int side) {
    const Vector2 shoulder = s.getJoint(Shoulder + side);
    const Vector2 elbow = s.getJoint(Elbow + side);
    const Vector2 wrist = s.getJoint(Wrist + side);
    const Vector2 hip = s.getJoint(Hip + side);
    ArmChain chain;
    // The offset is half the arm width, torsoLength / 5 / 2, which is 3 in the default pose.
    // Elbow, wrist and hand shift by the same vector.
    chain.shoulder = shoulder.translate((hip - shoulder).getAngle(), torsoLength(s) / 5 / 2);
    chain.elbow = chain.shoulder + (elbow - shoulder);
    chain.wrist = chain.elbow + (wrist - elbow);
    chain.hand = chain.wrist + (s.getJoint(Hand + side) - wrist);
    return chain;
}

// The leg chain starts midway between the pelvis and the hip.
struct LegChain {
    Vector2 hip, knee, ankle, toe;
};

LegChain legChain(const Skeleton& s, int side) {
    const Vector2 hip = s.getJoint(Hip + side);
    const Vector2 knee = s.getJoint(Knee + side);
    const Vector2 ankle = s.getJoint(Ankle + side);
    LegChain chain;
    // In the default pose the pelvis is at (0, 30) and hip 0 at (15, 30). The chain hip is then
    // (7.5, 30), and knee, ankle and toe shift by -7.5 in x.
    chain.hip = midpoint(s.getJoint(Pelvis), hip);
    chain.knee = chain.hip + (knee - hip);
    chain.ankle = chain.knee + (ankle - knee);
    chain.toe = chain.ankle + (s.getJoint(Toe + side) - ankle);
    return chain;
}

float legWidth(const Skeleton& s, int side) {
    return (s.getJoint(Hip + side) - s.getJoint(Pelvis)).getDistance();
}
} // namespace

void drawUpperArm(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const ArmChain arm = armChain(s, side);
    // Both arms mirror with the shoulder pair of the upright torso, as thighs and calves do with
    // the hip pair.
    drawBone(canvas, clothes, ClothingPart::UpperArm, arm.shoulder, arm.elbow, torsoLength(s) / 5,
             s.torsoTopFlipped());
}

void drawForeArm(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const ArmChain arm = armChain(s, side);
    drawBone(canvas, clothes, ClothingPart::ForeArm, arm.elbow, arm.wrist, torsoLength(s) / 5,
             s.torsoTopFlipped());
}

void drawHand(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const ArmChain arm = armChain(s, side);
    const float handX = s.getJoint(Hand + side).x;
    const float wristX = s.getJoint(Wrist + side).x;
    // The back of the hand shows when it points across the body's front.
    const bool back = side == 0 ? handX < wristX : handX > wristX;
    drawBone(canvas, clothes, back ? ClothingPart::HandBack : ClothingPart::HandFront, arm.wrist, arm.hand,
             torsoLength(s) / 5, handX < wristX);
}

void drawThigh(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const LegChain leg = legChain(s, side);
    drawBone(canvas, clothes, ClothingPart::Thigh, leg.hip, leg.knee, legWidth(s, side),
             s.torsoBottomFlipped());
}

void drawCalf(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const LegChain leg = legChain(s, side);
    drawBone(canvas, clothes, ClothingPart::Calf, leg.knee, leg.ankle, legWidth(s, side),
             s.torsoBottomFlipped());
}

void drawFoot(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int side) {
    const LegChain leg = legChain(s, side);
    const Vector2 knee = s.getJoint(Knee + side);
    const Vector2 ankle = s.getJoint(Ankle + side);
    // Stand the shin upright: the foot is mirrored when the toe then points to negative x.
    const float upright = static_cast<float>(Upright - static_cast<double>((knee - ankle).getAngle()));
    const bool flip = s.getJoint(Toe + side).rotate(upright, ankle).x < ankle.x;
    drawBone(canvas, clothes, ClothingPart::Foot, leg.ankle, leg.toe, legWidth(s, side), flip);
}

void drawSection(BodyCanvas& canvas, const Skeleton& s, const std::vector<Clothing>& clothes, int section,
                 float look) {
    switch (section) {
    case SkeletonDrawOrder::LegLeft:
    case SkeletonDrawOrder::LegRight: {
        // LegLeft draws side 1 and LegRight side 0, while ArmLeft draws side 0 and ArmRight side
        // 1.
        const int side = section == SkeletonDrawOrder::LegLeft ? 1 : 0;
        // The calf goes first, so the thigh covers it where they meet and the foot covers both.
        drawCalf(canvas, s, clothes, side);
        drawThigh(canvas, s, clothes, side);
        drawFoot(canvas, s, clothes, side);
        break;
    }
    case SkeletonDrawOrder::ArmLeft:
    case SkeletonDrawOrder::ArmRight: {
        const int side = section == SkeletonDrawOrder::ArmLeft ? 0 : 1;
        drawUpperArm(canvas, s, clothes, side);
        drawForeArm(canvas, s, clothes, side);
        drawHand(canvas, s, clothes, side);
        break;
    }
    case SkeletonDrawOrder::Body:
        drawTorso(canvas, s, clothes);
        break;
    case SkeletonDrawOrder::Head:
        drawNeck(canvas, s, clothes);
        drawHead(canvas, s, clothes, look);
        break;
    default:
        break;
    }
}

// With the default order {0, 2, 4, 5, 1, 3} the sections go LegLeft, ArmLeft, Body, Head,
// LegRight, ArmRight. The side-1 leg and side-0 arm therefore lie behind the body, and the other
// pair in front.
void Skeleton::draw(sf::RenderTarget& target, const Camera& camera, const std::vector<Clothing>& clothes,
                    float look) const {
    BodyCanvas canvas(target, camera);
    for (const int section : order)
        drawSection(canvas, *this, clothes, section, look);
}
