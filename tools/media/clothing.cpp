// Clothing textures: the "skin" body and the garments worn over it. Every part image is laid out
// the way the body drawing maps it: a limb image runs along the bone from its base joint (left) to
// its tip joint (right) and reaches past each joint by half its own height, so joints sit at fixed
// fractions of the width; the torso image spans shoulders (top row) to hips (bottom row); the head
// image stands on the head joint pointing right (the face drawn upright, then turned a quarter turn).
// Garments use exactly the skin's pixel sizes so that they cover the same quads, and are drawn
// near-white with grey shading so that the player's tint gives them their colour.
#include "painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace media {
namespace {

// Geometry of a limb image: its size, where the two joints fall along it, and the skin's radius
// (as a fraction of half the image height) at each joint.
struct Limb {
    unsigned w, h;
    float joint0, joint1; // fractions of the width
    float radius0, radius1;
    bool roundTip = true; // false: cut square at the tip joint (a shin must not poke below the foot)
};

// Joint fractions follow from the default pose: the quad reaches 0.707 * (width / 2) beyond each
// joint, and the limb widths are those of the body drawing (arms L/5, legs |hip - pelvis|).
const Limb UpperArm{128, 36, 0.1375f, 0.8625f, 0.92f, 0.78f};
const Limb ForeArm{160, 36, 0.107f, 0.893f, 0.80f, 0.62f};
const Limb Hand{76, 36, 0.23f, 0.77f, 0.7f, 0.8f};
const Limb Neck{120, 40, 0.16f, 0.84f, 0.95f, 0.85f};
const Limb Thigh{208, 84, 0.206f, 0.794f, 0.96f, 0.66f};
const Limb Calf{208, 84, 0.206f, 0.794f, 0.66f, 0.42f, false};
const Limb Foot{124, 84, 0.34f, 0.66f, 0.5f, 0.5f};
constexpr unsigned TorsoSize = 192;
constexpr unsigned HeadW = 84, HeadH = 144; // the upright head canvas, before turning
constexpr unsigned PelvisW = 128, PelvisH = 64;

const Rgba SkinTone = rgb(222, 170, 128);
const Rgba SkinLine = rgb(104, 62, 44);
const Rgba Cloth = rgb(246, 246, 246);
const Rgba ClothLine = rgb(84, 84, 90);

// Lighter towards the image's top edge, darker towards the bottom: a lit cylinder.
Fill cylinder(Rgba base, float centre, float radius) {
    return [=](float, float y) {
        const float n = std::clamp((y - centre) / radius, -1.f, 1.f);
        return shade(base, 0.93f - 0.2f * n - 0.12f * n * n);
    };
}

// A slice of a limb between fractions t0 and t1 of its joint-to-joint length, `thick` times the
// skin's radius. A slice that stops short of a joint ends in a straight cut (a sleeve's edge).
Sdf limbShape(const Limb& l, float t0, float t1, float thick) {
    const float cy = l.h / 2.f, half = l.h / 2.f;
    const float ax = l.joint0 * l.w, bx = l.joint1 * l.w;
    const float r0 = l.radius0 * half * thick, r1 = l.radius1 * half * thick;
    const float u0 = ax + (bx - ax) * t0, u1 = ax + (bx - ax) * t1;
    return [=](float x, float y) {
        float d = capsule(x, y, ax, cy, bx, cy, std::min(r0, half - 1), std::min(r1, half - 1));
        if (t0 > 0.f) d = std::max(d, u0 - x);
        if (t1 < 1.f)
            d = std::max(d, x - u1);
        else if (!l.roundTip)
            d = std::max(d, x - bx);
        return d;
    };
}

void paintLimb(Painter& p, const Limb& l, float t0, float t1, float thick, Rgba base, Rgba line, bool cuff) {
    const Sdf shape = limbShape(l, t0, t1, thick);
    p.outlined(shape, cylinder(base, l.h / 2.f, l.h / 2.f), line, 2.f);
    if (!cuff) return;
    // A darker band at each cut edge reads as a hem.
    const float ax = l.joint0 * l.w, bx = l.joint1 * l.w;
    for (float t : {t0, t1}) {
        if (t <= 0.f || t >= 1.f) continue;
        const float u = ax + (bx - ax) * t;
        p.fill([&](float x, float y) { return std::max(shape(x, y) + 1.5f, std::fabs(x - u) - 5.f); },
               shade(base, 0.78f));
    }
}

Painter limbImage(const Limb& l) {
    return Painter(l.w, l.h);
}

// Torso outline: half-width (fraction of half the image) by height fraction, from the shoulder row
// to the hip row; the shoulders are rounded off at the top corners.
float torsoHalfWidth(float t) {
    static const std::array<std::pair<float, float>, 7> profile = {{{0.f, 0.55f},
                                                                    {0.04f, 0.86f},
                                                                    {0.1f, 0.97f},
                                                                    {0.32f, 0.95f},
                                                                    {0.58f, 0.76f},
                                                                    {0.8f, 0.8f},
                                                                    {1.f, 0.84f}}};
    for (std::size_t i = 1; i < profile.size(); ++i)
        if (t <= profile[i].first) {
            const float k = (t - profile[i - 1].first) / (profile[i].first - profile[i - 1].first);
            const float s = k * k * (3 - 2 * k);
            return profile[i - 1].second + (profile[i].second - profile[i - 1].second) * s;
        }
    return profile.back().second;
}

Sdf torsoShape(float widen, float top, float bottom) {
    const float c = TorsoSize / 2.f;
    return [=](float x, float y) {
        const float t = std::clamp(y / TorsoSize, 0.f, 1.f);
        const float hw = std::min(torsoHalfWidth(t) * widen, 0.995f) * c;
        return std::max({std::fabs(x - c) - hw, top - y, y - bottom});
    };
}

Fill torsoShading(Rgba base) {
    const float c = TorsoSize / 2.f;
    return [=](float x, float y) {
        const float n = std::fabs(x - c) / c;
        return shade(base, 1.0f - 0.28f * n * n - 0.1f * y / TorsoSize);
    };
}

// The body is drawn over quads as wide as the front-view skeleton (shoulders and hips 20 and 30
// units apart), but the fighters are seen side-on and are kept only 25 units apart: the torso and
// the legs are painted narrower inside their images, so two fighters standing at that distance
// do not sink into each other. The quads stay the same, so every garment still fits the skin.
constexpr float TorsoSlim = 0.62f; // across the torso image
constexpr float LegSlim = 0.7f;    // across the thigh and calf images

// Narrows an image about its middle: `sx` across its columns, `sy` across its rows, sampling
// bilinearly; what falls outside is transparent.
sf::Image squeezed(const sf::Image& src, float sx, float sy) {
    const sf::Vector2u size = src.getSize();
    sf::Image out;
    out.create(size.x, size.y, sf::Color::Transparent);
    const float cx = size.x / 2.f, cy = size.y / 2.f;
    const auto at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= int(size.x) || y >= int(size.y)) return sf::Color::Transparent;
        return src.getPixel(unsigned(x), unsigned(y));
    };
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x) {
            const float u = cx + (x + 0.5f - cx) / sx - 0.5f, v = cy + (y + 0.5f - cy) / sy - 0.5f;
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const float fx = u - x0, fy = v - y0;
            float rgba[4] = {0, 0, 0, 0};
            const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const sf::Color taps[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
            for (int k = 0; k < 4; ++k) {
                // Weighted by alpha, so transparent texels do not darken the edge.
                const float a = weights[k] * taps[k].a;
                rgba[0] += a * taps[k].r;
                rgba[1] += a * taps[k].g;
                rgba[2] += a * taps[k].b;
                rgba[3] += a;
            }
            if (rgba[3] <= 0) continue;
            out.setPixel(x, y,
                         sf::Color(sf::Uint8(rgba[0] / rgba[3] + 0.5f), sf::Uint8(rgba[1] / rgba[3] + 0.5f),
                                   sf::Uint8(rgba[2] / rgba[3] + 0.5f),
                                   sf::Uint8(std::min(255.f, rgba[3] + 0.5f))));
        }
    return out;
}

sf::Image slimmed(const std::string& part, const sf::Image& img) {
    if (part == "torso") return squeezed(img, TorsoSlim, 1);
    if (part == "thigh" || part == "calf") return squeezed(img, 1, LegSlim);
    return img;
}

// Writes the torso front and its mirror as the back, so a fighter looks alike from both sides.
void saveTorso(const Painter& p, const std::filesystem::path& dir) {
    const sf::Image img = slimmed("torso", p.image());
    saveImage(img, dir / "torsoFront.png");
    saveImage(mirrored(img), dir / "torsoBack.png");
}

// Shapes on the upright head canvas (84 x 144): the head joint is at y 102, the face looks to +x.
constexpr float HeadCx = 44, HeadCy = 70, HeadRx = 37, HeadRy = 54;

Sdf headShape(float grow) {
    return [=](float x, float y) { return ellipse(x, y, HeadCx, HeadCy, HeadRx * grow, HeadRy * grow); };
}

void saveHead(const Painter& p, const std::filesystem::path& dir) {
    saveImage(rotateClockwise(p.image()), dir / "head.png");
}

// ---- the skin ----

void skinHead(Painter& p) {
    const Sdf nose = [](float x, float y) { return ellipse(x, y, 78, 76, 5, 7); };
    const Fill face = [](float x, float y) {
        const float dx = (x - 56) / 42, dy = (y - 54) / 66;
        return shade(SkinTone, 1.02f - 0.3f * (dx * dx + dy * dy));
    };
    p.fill([&](float x, float y) { return std::min(headShape(1)(x, y), nose(x, y)); }, SkinLine);
    p.fill([&](float x, float y) { return std::min(headShape(1)(x, y) + 2, nose(x, y) + 2); }, face);
    // Ear, eye, brow and mouth, for a face in profile looking right.
    p.outlined([](float x, float y) { return ellipse(x, y, 36, 74, 6, 9); },
               [](float, float) { return shade(SkinTone, 0.85f); }, SkinLine, 1.5f);
    p.outlined([](float x, float y) { return ellipse(x, y, 64, 62, 7, 5); },
               [](float, float) { return rgb(250, 250, 245); }, SkinLine, 1.2f);
    p.fill([](float x, float y) { return ellipse(x, y, 67.5f, 62, 3, 3.5f); }, rgb(40, 30, 28));
    p.fill([](float x, float y) { return capsule(x, y, 55, 52, 73, 50, 1.8f, 1.4f); }, rgb(70, 44, 32));
    p.fill([](float x, float y) { return capsule(x, y, 64, 97, 73, 96, 1.2f, 1.2f); }, rgb(130, 60, 50));
}

void skinTorso(Painter& p) {
    const float c = TorsoSize / 2.f;
    p.outlined(torsoShape(1, 0, TorsoSize), torsoShading(SkinTone), SkinLine, 2.5f);
    const Rgba line = shade(SkinTone, 0.72f);
    for (float side : {-1.f, 1.f}) {
        // Chest and collarbones, drawn as soft strokes.
        p.stroke([=](float x, float y) { return ellipse(x, y, c + side * 34, 54, 36, 26); }, line, 1.5f);
        p.fill([=](float x, float y) { return std::max(ellipse(x, y, c + side * 34, 54, 38, 28), 48 - y); },
               shade(SkinTone, 0.88f), 0.6f);
        p.fill(
            [=](float x, float y) { return capsule(x, y, c + side * 14, 14, c + side * 56, 8, 1.2f, 0.8f); },
            line);
        for (float row : {104.f, 126.f, 146.f})
            p.fill([=](float x,
                       float y) { return capsule(x, y, c + side * 6, row, c + side * 24, row - 2, 1, 1); },
                   line, 0.7f);
    }
    p.fill([=](float x, float y) { return capsule(x, y, c, 90, c, 150, 1.2f, 1.2f); }, line);
    p.fill([=](float x, float y) { return ellipse(x, y, c, 160, 3, 4); }, shade(SkinTone, 0.6f));
}

void skinHand(Painter& p, bool back) {
    const Limb& l = Hand;
    const float cy = l.h / 2.f;
    const Sdf fist = [&](float x, float y) { return roundBox(x, y, 44, cy, 24, 14, 9); };
    p.outlined(fist, cylinder(SkinTone, cy, cy), SkinLine, 2.f);
    if (back) {
        // The thumb lies over the fist on the palm side.
        p.outlined([&](float x, float y) { return capsule(x, y, 30, cy - 6, 50, cy - 9, 5, 4); },
                   cylinder(shade(SkinTone, 1.05f), cy - 8, 6), SkinLine, 1.5f);
    } else {
        for (float k : {34.f, 44.f, 54.f})
            p.fill([&](float x, float y) { return capsule(x, y, k, cy - 12, k, cy + 8, 0.9f, 0.9f); },
                   SkinLine, 0.8f);
    }
}

// The foot stands on the bone line: the sole is the image's middle row, the instep rises above it.
Sdf footShape(float grow) {
    const Limb& l = Foot;
    const float sole = l.h / 2.f;
    return [=](float x, float y) {
        const float heel = l.joint0 * l.w - 16 * grow, toe = l.w - 6 + 3 * grow;
        const float top = sole - (26 - 14 * std::clamp((x - heel) / (toe - heel), 0.f, 1.f)) * grow - 4;
        const float box =
            roundBox(x, y, (heel + toe) / 2, (top + sole) / 2, (toe - heel) / 2, (sole - top) / 2, 7);
        return std::max(box, y - sole - 2 * (grow - 1) * 6);
    };
}

void skinFoot(Painter& p) {
    p.outlined(footShape(1), cylinder(SkinTone, Foot.h / 2.f - 12, 16), SkinLine, 2.f);
}

void makeSkin(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    Painter torso(TorsoSize, TorsoSize);
    skinTorso(torso);
    saveTorso(torso, dir);
    const std::vector<std::pair<const char*, const Limb*>> limbs = {
        {"neck", &Neck}, {"upperArm", &UpperArm}, {"foreArm", &ForeArm}, {"thigh", &Thigh}, {"calf", &Calf}};
    for (auto [name, limb] : limbs) {
        Painter p = limbImage(*limb);
        paintLimb(p, *limb, 0, 1, 1, SkinTone, SkinLine, false);
        saveImage(slimmed(name, p.image()), dir / (std::string(name) + ".png"));
    }
    for (bool back : {false, true}) {
        Painter p = limbImage(Hand);
        skinHand(p, back);
        saveImage(p.image(), dir / (back ? "handBack.png" : "handFront.png"));
    }
    Painter foot = limbImage(Foot);
    skinFoot(foot);
    saveImage(foot.image(), dir / "foot.png");
    Painter head(HeadW, HeadH);
    skinHead(head);
    saveHead(head, dir);
    Painter pelvis(PelvisW, PelvisH);
    pelvis.outlined([](float x, float y) { return roundBox(x, y, 64, 32, 60, 28, 14); },
                    cylinder(SkinTone, 32, 32), SkinLine, 2.f);
    saveImage(pelvis.image(), dir / "pelvis.png");
}

// ---- garments ----

// A garment is a set of part painters; parts it does not cover are simply not written.
using PartPainter = std::function<sf::Image()>;
using Garment = std::map<std::string, PartPainter>;

PartPainter limbPart(const Limb& l, float t0, float t1, float thick) {
    return [=] {
        Painter p = limbImage(l);
        paintLimb(p, l, t0, t1, thick, Cloth, ClothLine, true);
        return p.image();
    };
}

PartPainter torsoPart(const std::function<void(Painter&)>& paint) {
    return [=] {
        Painter p(TorsoSize, TorsoSize);
        paint(p);
        return p.image();
    };
}

PartPainter headPart(const std::function<void(Painter&)>& paint) {
    return [=] {
        Painter p(HeadW, HeadH);
        paint(p);
        return rotateClockwise(p.image());
    };
}

PartPainter pelvisPart() {
    return [] {
        Painter p(PelvisW, PelvisH);
        p.outlined([](float x, float y) { return roundBox(x, y, 64, 32, 62, 30, 12); },
                   cylinder(Cloth, 32, 32), ClothLine, 2.f);
        return p.image();
    };
}

void clothTorso(Painter& p, float top, float bottom) {
    p.outlined(torsoShape(1.04f, top, bottom), torsoShading(Cloth), ClothLine, 2.5f);
}

void shirt(Painter& p) {
    const float c = TorsoSize / 2.f;
    clothTorso(p, 0, TorsoSize - 6);
    // Round neckline and a hem.
    p.fill([=](float x, float y) { return std::max(std::fabs(ellipse(x, y, c, 0, 30, 22)) - 2.f, -y); },
           shade(Cloth, 0.7f));
    p.fill([=](float x,
               float y) { return std::max(torsoShape(1.04f, 0, TorsoSize - 8)(x, y), TorsoSize - 20 - y); },
           shade(Cloth, 0.85f));
    p.fill([=](float x, float y) { return capsule(x, y, c - 20, 70, c - 8, 100, 1, 1); }, shade(Cloth, 0.8f),
           0.7f);
}

void tankTop(Painter& p) {
    const float c = TorsoSize / 2.f;
    p.outlined(
        [=](float x, float y) {
            const float cut = std::min({ellipse(x, y, 0, 0, 62, 70), ellipse(x, y, TorsoSize, 0, 62, 70),
                                        ellipse(x, y, c, 0, 26, 40)});
            return std::max(torsoShape(1.03f, 0, TorsoSize - 4)(x, y), -cut);
        },
        torsoShading(Cloth), ClothLine, 2.5f);
}

void jacket(Painter& p) {
    const float c = TorsoSize / 2.f;
    clothTorso(p, 0, TorsoSize);
    // Crossed lapels of a fighting jacket and the hem band.
    const Rgba fold = shade(Cloth, 0.74f);
    p.fill([=](float x, float y) { return capsule(x, y, c - 40, 0, c + 18, 120, 3.f, 3.f); }, fold);
    p.fill([=](float x, float y) { return capsule(x, y, c + 40, 0, c - 6, 96, 2.5f, 2.5f); }, fold, 0.7f);
    p.fill([=](float x, float y) { return std::max(std::fabs(ellipse(x, y, c, 0, 42, 30)) - 5.f, -y); },
           shade(Cloth, 0.88f));
    p.fill(
        [=](float x, float y) { return std::max(torsoShape(1.04f, 0, TorsoSize)(x, y), TorsoSize - 14 - y); },
        shade(Cloth, 0.82f));
}

void belt(Painter& p) {
    const float c = TorsoSize / 2.f;
    p.outlined(torsoShape(1.08f, TorsoSize - 34, TorsoSize - 8), torsoShading(Cloth), ClothLine, 2.f);
    p.outlined([=](float x, float y) { return roundBox(x, y, c, TorsoSize - 21, 14, 11, 3); },
               [](float, float) { return shade(Cloth, 0.82f); }, ClothLine, 2.5f);
}

void headband(Painter& p) {
    const Sdf band = [](float x, float y) {
        return std::max(headShape(1.06f)(x, y), std::fabs(y - 42) - 7.f);
    };
    p.outlined(band, cylinder(Cloth, 42, 8), ClothLine, 1.5f);
    // The knot's tails trail behind the head.
    for (float k : {0.f, 1.f})
        p.outlined([=](float x, float y) { return capsule(x, y, 12, 42, 2 + 2 * k, 62 + 14 * k, 5, 3); },
                   cylinder(Cloth, 55, 10), ClothLine, 1.5f);
}

void mask(Painter& p) {
    // A hood over the whole head with a slit for the eye.
    p.outlined(
        [](float x, float y) {
            const float slit = roundBox(x, y, 67, 61, 22, 9, 5);
            return std::max(headShape(1.05f)(x, y), -slit);
        },
        [](float x, float y) { return shade(Cloth, 1.0f - 0.25f * std::fabs(x - 50) / 40 - 0.1f * y / 144); },
        ClothLine, 2.f);
    p.fill([](float x, float y) { return capsule(x, y, 30, 106, 60, 110, 1, 1); }, shade(Cloth, 0.8f));
}

void helmet(Painter& p) {
    p.outlined([](float x, float y) { return std::max(headShape(1.08f)(x, y), y - 54); },
               cylinder(Cloth, 30, 40), ClothLine, 2.f);
    p.outlined([](float x, float y) { return roundBox(x, y, 46, 54, 39, 5, 3); },
               [](float, float) { return shade(Cloth, 0.85f); }, ClothLine, 2.f);
    p.fill([](float x, float y) { return capsule(x, y, 40, 10, 30, 40, 3, 3); }, shade(Cloth, 0.8f));
}

void hair(Painter& p) {
    const Sdf cap = [](float x, float y) {
        const float top = std::max(headShape(1.08f)(x, y), y - 50 + 0.25f * (x - 44));
        float spikes = 1e9f;
        const float tips[][2] = {{4, 24}, {0, 50}, {6, 78}, {20, 6}};
        for (auto& t : tips)
            spikes = std::min(spikes, capsule(x, y, 26, 46, t[0] + 4, t[1], 12, 2));
        return std::min(top, spikes);
    };
    p.outlined(
        cap, [](float x, float y) { return shade(Cloth, 0.95f - 0.2f * (y / 80) + 0.05f * (x / 84)); },
        ClothLine, 2.f);
    for (float k : {30.f, 46.f, 60.f})
        p.fill([=](float x, float y) { return capsule(x, y, k, 20, k - 14, 40, 1, 1); }, shade(Cloth, 0.75f));
}

PartPainter gloveHand(bool back) {
    return [back] {
        Painter p = limbImage(Hand);
        const float cy = Hand.h / 2.f;
        p.outlined([&](float x, float y) { return roundBox(x, y, 42, cy, 27, 16, 10); },
                   cylinder(Cloth, cy, cy), ClothLine, 2.f);
        if (back)
            p.outlined([&](float x, float y) { return capsule(x, y, 30, cy - 7, 50, cy - 10, 6, 5); },
                       cylinder(Cloth, cy - 8, 6), ClothLine, 1.5f);
        else
            p.fill([&](float x, float y) { return capsule(x, y, 26, cy - 14, 26, cy + 14, 2, 2); },
                   shade(Cloth, 0.75f));
        return p.image();
    };
}

PartPainter bootFoot() {
    return [] {
        Painter p = limbImage(Foot);
        p.outlined(footShape(1.15f), cylinder(Cloth, Foot.h / 2.f - 12, 18), ClothLine, 2.f);
        p.fill([](float x, float y) { return std::max(footShape(1.15f)(x, y), Foot.h / 2.f - 4 - y); },
               shade(Cloth, 0.6f));
        return p.image();
    };
}

std::map<std::string, Garment> garments() {
    const auto torso = [](void (*paint)(Painter&)) { return torsoPart([paint](Painter& p) { paint(p); }); };
    const auto head = [](void (*paint)(Painter&)) { return headPart([paint](Painter& p) { paint(p); }); };
    return {
        {"shirt", {{"torso", torso(shirt)}, {"upperArm", limbPart(UpperArm, 0, 0.5f, 1.12f)}}},
        {"tanktop", {{"torso", torso(tankTop)}}},
        {"jacket",
         {{"torso", torso(jacket)},
          {"upperArm", limbPart(UpperArm, 0, 1, 1.15f)},
          {"foreArm", limbPart(ForeArm, 0, 0.82f, 1.2f)}}},
        {"trousers",
         {{"thigh", limbPart(Thigh, 0, 1, 1.06f)},
          {"calf", limbPart(Calf, 0, 0.94f, 1.25f)},
          {"pelvis", pelvisPart()}}},
        {"shorts", {{"thigh", limbPart(Thigh, 0, 0.55f, 1.1f)}, {"pelvis", pelvisPart()}}},
        {"gloves",
         {{"handFront", gloveHand(false)},
          {"handBack", gloveHand(true)},
          {"foreArm", limbPart(ForeArm, 0.8f, 1, 1.3f)}}},
        {"boots", {{"foot", bootFoot()}, {"calf", limbPart(Calf, 0.55f, 1, 1.35f)}}},
        {"belt", {{"torso", torso(belt)}}},
        {"headband", {{"head", head(headband)}}},
        {"mask", {{"head", head(mask)}}},
        {"helmet", {{"head", head(helmet)}}},
        {"hair", {{"head", head(hair)}}},
    };
}

} // namespace

void makeClothing(const std::filesystem::path& dir) {
    makeSkin(dir / "skin");
    for (const auto& [name, parts] : garments()) {
        const std::filesystem::path item = dir / name;
        std::filesystem::create_directories(item);
        for (const auto& [part, paint] : parts) {
            const sf::Image img = slimmed(part, paint());
            if (part == "torso") {
                saveImage(img, item / "torsoFront.png");
                saveImage(mirrored(img), item / "torsoBack.png");
            } else {
                saveImage(img, item / (part + ".png"));
            }
        }
    }
}

} // namespace media
