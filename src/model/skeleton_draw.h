#pragma once
// The body drawing of a skeleton, part by part. Each part is stretched between joints once per
// clothing item; the first item (the skin) decides whether a part is drawn at all and is the
// size every other item's texture is scaled against. Points are world coordinates and reach
// the target through the camera given, sized to the target so render textures work too.

#include "model/quad_batch.h"
#include "platform/math.h"

#include <vector>

namespace sf {
class RenderTarget;
}
class Clothing;
class Skeleton;

// Where body quads go: a batch on a target, and the world-to-pixel mapping for that target.
class BodyCanvas {
public:
    BodyCanvas(sf::RenderTarget& target, const Camera& camera);

    Vector2 toScreen(Vector2 world) const { return camera.getScreen(world, size); }

    QuadBatch batch;
    Camera camera;
    Vector2 size;
};

// The limb quad along the bone from `base` to `tip`, `width` across, mirrored across the bone
// when `flip`.
void drawBone(BodyCanvas& canvas, const std::vector<Clothing>& clothes, int textureIndex, Vector2 base,
              Vector2 tip, float width, bool flip);

void drawTorso(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes);
void drawNeck(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes);
void drawHead(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes, float look);
void drawUpperArm(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes,
                  int side);
void drawForeArm(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes,
                 int side);
void drawHand(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes, int side);
void drawThigh(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes, int side);
void drawCalf(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes, int side);
void drawFoot(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes, int side);

// One body section of SkeletonDrawOrder; values outside it draw nothing.
void drawSection(BodyCanvas& canvas, const Skeleton& skeleton, const std::vector<Clothing>& clothes,
                 int section, float look);
