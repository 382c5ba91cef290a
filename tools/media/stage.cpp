// The arena picture, stretched over the whole stage (x -384..384, y -32..224 in world units): a
// 3:1 image whose ground line (world y = 0) lies at 7/8 of its height. Muted and low in contrast so
// the fighters read in front of it: dusk sky, far hills, a courtyard wall with pillars and lanterns,
// and a plain stone floor.
#include "painter.h"
#include "synth.h" // Rng

namespace media {
namespace {

constexpr unsigned StageW = 2304, StageH = 768;
constexpr float Ground = StageH * 0.875f; // world y = 0
constexpr float WallTop = 470, WallBase = Ground;

const Sdf Everywhere = [](float, float) { return -1.f; };

float hills(float x, float base, float amp, float seed) {
    return base - amp * (0.55f * std::sin(x * 0.0031f + seed) + 0.3f * std::sin(x * 0.0077f + seed * 2.1f) +
                         0.15f * std::sin(x * 0.019f + seed * 3.7f));
}

void sky(Painter& p) {
    p.fill(Everywhere, [](float, float y) {
        const float t = clamp01(y / 470.f);
        return mixRgba(rgb(84, 98, 122), rgb(176, 150, 136), t * t);
    });
    // A low sun behind the haze.
    p.fill([](float x, float y) { return ellipse(x, y, 1500, 330, 70, 70); }, rgb(226, 196, 160), 0.55f);
    p.fill([](float x, float y) { return ellipse(x, y, 1500, 330, 240, 240); },
           [](float x, float y) {
               const float r = std::hypot(x - 1500, y - 330) / 240;
               return rgb(220, 180, 150, 0.3f * (1 - r) * (1 - r));
           });
}

void farHills(Painter& p) {
    p.fill([](float x, float y) { return hills(x, 380, 50, 1.3f) - y; }, rgb(116, 118, 136));
    p.fill([](float x, float y) { return hills(x, 430, 40, 4.1f) - y; }, rgb(98, 104, 118));
}

void trees(Painter& p) {
    Rng rng(77);
    for (int i = 0; i < 26; ++i) {
        const float cx = float(rng.unit() * StageW), r = 50 + float(rng.unit() * 50);
        const float cy = WallTop - r * 0.4f;
        p.fill(
            [=](float x, float y) { return ellipse(x, y, cx, cy, r, r * 0.8f); },
            [=](float, float y) { return shade(rgb(74, 88, 80), 1.08f - 0.16f * (y - cy + r) / (2 * r)); });
    }
}

void wall(Painter& p) {
    // Plaster wall with a tiled cap, shaded darker towards its foot.
    p.fill([](float, float y) { return std::max(WallTop + 18 - y, y - WallBase); },
           [](float, float y) {
               return shade(rgb(128, 126, 124), 1.0f - 0.25f * (y - WallTop) / (WallBase - WallTop));
           });
    p.fill([](float, float y) { return std::max(WallTop - y, y - WallTop - 22); }, rgb(92, 84, 82));
    p.fill([](float, float y) { return std::max(WallTop + 22 - y, y - WallTop - 28); }, rgb(70, 64, 64));
    for (float px = 96; px < StageW; px += 288) {
        // Wooden pillars and a lantern between each pair.
        p.fill([=](float x, float y) { return std::max(std::fabs(x - px) - 18, WallTop - 10 - y); },
               [=](float x, float) { return shade(rgb(112, 84, 66), 1.0f - 0.3f * std::fabs(x - px) / 18); });
        const float lx = px + 144;
        p.fill(
            [=](float x, float y) { return capsule(x, y, lx, WallTop + 28, lx, WallTop + 60, 1.5f, 1.5f); },
            rgb(60, 50, 46));
        p.fill([=](float x, float y) { return roundBox(x, y, lx, WallTop + 84, 18, 24, 9); },
               rgb(196, 120, 84));
        // Soft glow: its opacity falls off with the distance, so it has no visible rim.
        p.fill([=](float x, float y) { return ellipse(x, y, lx, WallTop + 84, 90, 90); },
               [=](float x, float y) {
                   const float r = std::hypot(x - lx, y - (WallTop + 84)) / 90;
                   return rgb(236, 176, 116, 0.22f * (1 - r) * (1 - r));
               });
    }
    // Contact shadow where the wall meets the floor.
    p.fill([](float, float y) { return std::max(WallBase - 40 - y, y - WallBase); },
           [](float, float y) { return rgb(40, 36, 36, clamp01((y - (WallBase - 40)) / 40) * 0.35f); });
}

void stoneFloor(Painter& p) {
    p.fill([](float, float y) { return Ground - y; },
           [](float, float y) {
               return shade(rgb(140, 130, 116), 1.0f - 0.18f * (y - Ground) / (StageH - Ground));
           });
    // Stone joints converging towards the middle, and one seam across.
    const Rgba seam = rgb(112, 100, 86);
    for (int i = -12; i <= 12; ++i) {
        const float top = StageW / 2.f + i * 96.f, bottom = StageW / 2.f + i * 150.f;
        p.fill(
            [=](float x, float y) {
                const float t = (y - Ground) / (StageH - Ground);
                return std::max(std::fabs(x - (top + (bottom - top) * t)) - 1.f, Ground - y);
            },
            seam, 0.6f);
    }
    p.fill([](float, float y) { return std::fabs(y - (Ground + 38)) - 1.f; }, seam, 0.5f);
    p.fill([](float, float y) { return std::fabs(y - Ground) - 1.5f; }, rgb(96, 86, 76), 0.8f);
}

void vignette(Painter& p) {
    // Darker towards the edges keeps the eye in the middle. No per-pixel noise: it would make the
    // picture incompressible and slow to load.
    for (unsigned y = 0; y < StageH; ++y)
        for (unsigned x = 0; x < StageW; ++x) {
            const float dx = (float(x) / StageW - 0.5f) * 2, dy = (float(y) / StageH - 0.55f) * 2;
            p.at(x, y) = shade(p.at(x, y), 1.0f - 0.12f * (dx * dx + dy * dy * 0.5f));
        }
}

} // namespace

void makeStage(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    Painter p(StageW, StageH);
    sky(p);
    farHills(p);
    trees(p);
    wall(p);
    stoneFloor(p);
    vignette(p);
    saveImage(p.image(), dir / "arena.png");
}

} // namespace media
