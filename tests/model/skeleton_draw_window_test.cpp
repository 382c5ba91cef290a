#include "model/clothing.h"
#include "model/quad_batch.h"
#include "model/skeleton.h"
#include "model/skeleton_draw.h"
#include "services/render_instance.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {
// 4 pixels per world unit, showing x -64..64 and y -32..96.
constexpr Camera View{-64, 96, 128, 128};
constexpr unsigned Size = 512;

// The standing pose, written out so the drawing is checked against known joint positions.
Skeleton standingPose() {
    Skeleton s;
    const Vector2 joints[Skeleton::JointCount] = {
        {0, 70},  {0, 60},  {0, 30},  {10, 60},  {-10, 60}, {20, 55},  {-20, 55},
        {8, 45},  {-8, 45}, {15, 30}, {-15, 30}, {17, 15},  {-17, 15}, {15, 0},
        {-15, 0}, {20, 0},  {-20, 0}, {13, 45},  {-13, 45},
    };
    for (int i = 0; i < Skeleton::JointCount; i++)
        s.joints[i] = joints[i];
    s.order = {0, 2, 4, 5, 1, 3};
    return s;
}

// A texture whose four quadrants have the given colours: top-left, top-right, bottom-left,
// bottom-right (texture x runs along a bone from base to tip, y across it).
std::shared_ptr<sf::Texture> quadrants(sf::Color tl, sf::Color tr, sf::Color bl, sf::Color br, unsigned w = 4,
                                       unsigned h = 4) {
    sf::Image image;
    image.create(w, h);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br));
    auto texture = std::make_shared<sf::Texture>();
    texture->loadFromImage(image);
    return texture;
}

std::shared_ptr<sf::Texture> solid(sf::Color c, unsigned w = 4, unsigned h = 4) {
    return quadrants(c, c, c, c, w, h);
}

class BodyDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(target.create(Size, Size));
        g::video.camera = View;
    }

    // Keeps the textures alive for as long as the clothes point at them.
    Clothing item(std::vector<std::pair<int, std::shared_ptr<sf::Texture>>> parts,
                  sf::Color color = sf::Color::White) {
        Clothing c;
        c.color = color;
        for (auto& [part, texture] : parts) {
            c.textures[part] = texture.get();
            keep.push_back(texture);
        }
        return c;
    }

    sf::Image render(const Skeleton& s, const std::vector<Clothing>& clothes, float look = 0) {
        target.clear(sf::Color::Black);
        s.draw(target, g::video.camera, clothes, look);
        target.display();
        return target.getTexture().copyToImage();
    }

    static sf::Color at(const sf::Image& image, Vector2 world) {
        const Vector2 p = View.getScreen(world, {Size, Size});
        return image.getPixel(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
    }

    sf::RenderTexture target;
    std::vector<std::shared_ptr<sf::Texture>> keep;
};

TEST_F(BodyDrawTest, TintMultipliesIntoTexture) {
    std::vector<std::pair<int, std::shared_ptr<sf::Texture>>> parts;
    for (int p = 0; p < ClothingPart::Total; p++)
        parts.emplace_back(p, solid(sf::Color(200, 150, 100)));
    const sf::Image image = render(standingPose(), {item(parts, sf::Color(255, 0, 0, 255))});
    for (const Vector2 p : {Vector2(0, 45), Vector2(9, 22), Vector2(0, 73)})
        EXPECT_EQ(at(image, p), sf::Color(200, 0, 0));
}

TEST_F(BodyDrawTest, WiderItemTextureStretchesAlongTheBoneOnly) {
    const sf::Image image =
        render(standingPose(), {item({{ClothingPart::Thigh, solid(sf::Color::Green, 4, 4)}}),
                                item({{ClothingPart::Thigh, solid(sf::Color::Red, 8, 4)}})});
    // Side-0 thigh: from (7.5, 30) to (9.5, 15), 15 units wide; its quad reaches 12.9 units from the
    // centre along the bone and 5.3 across.
    const Vector2 centre(8.5f, 22.5f);
    const Vector2 along = Vector2(2, -15) / Vector2(2, -15).getDistance();
    const Vector2 across(-along.y, along.x);
    EXPECT_EQ(at(image, centre + along * 18), sf::Color::Red);
    EXPECT_EQ(at(image, centre - along * 18), sf::Color::Red);
    EXPECT_EQ(at(image, centre + along * 27), sf::Color::Black);
    EXPECT_EQ(at(image, centre + across * 4), sf::Color::Red);
    EXPECT_EQ(at(image, centre + across * 6.5f), sf::Color::Black);
}

TEST_F(BodyDrawTest, PartMissingFromBaseLayerIsNotDrawn) {
    const sf::Image image =
        render(standingPose(), {item({{ClothingPart::TorsoFront, solid(sf::Color::White)}}),
                                item({{ClothingPart::TorsoFront, solid(sf::Color::Red)},
                                      {ClothingPart::Head, solid(sf::Color::Red)}})});
    EXPECT_EQ(at(image, {0, 45}), sf::Color::Red);
    EXPECT_EQ(at(image, {0, 74}), sf::Color::Black);
}

TEST_F(BodyDrawTest, StandingPoseUsesFrontTorsoAndMirrorsTheSideOneHand) {
    const sf::Color red = sf::Color::Red, blue = sf::Color::Blue, green = sf::Color::Green;
    const sf::Image torso =
        render(standingPose(), {item({{ClothingPart::TorsoFront, quadrants(red, blue, red, blue)},
                                      {ClothingPart::TorsoBack, solid(green)}})});
    // Column 0 of the torso is shoulder side 1, at negative x.
    EXPECT_EQ(at(torso, {-5, 45}), red);
    EXPECT_EQ(at(torso, {5, 45}), blue);

    const sf::Image hands =
        render(standingPose(), {item({{ClothingPart::HandFront, quadrants(red, red, blue, blue)},
                                      {ClothingPart::HandBack, solid(green)}})});
    // Both hands lie along y 42.04 pointing outwards; the texture's top edge faces up on both,
    // which for the side-1 hand (pointing to negative x) takes the mirror.
    for (const float x : {-11.0f, 11.0f}) {
        EXPECT_EQ(at(hands, {x, 43.3f}), red) << x;
        EXPECT_EQ(at(hands, {x, 40.8f}), blue) << x;
    }
}

TEST_F(BodyDrawTest, HeadStandsUpFromTheGaze) {
    // Quadrants by (near base or tip) x (top edge or bottom edge).
    const auto head = quadrants(sf::Color::Red, sf::Color::Green, sf::Color::Blue, sf::Color::White);
    struct Case {
        float look;
        Vector2 along; // from the head joint towards the top of the head
        bool mirrored;
    };
    const float diagonal = std::numbers::sqrt2_v<float> / 2;
    for (const Case& c : {Case{0, {0, 1}, false}, Case{std::numbers::pi_v<float>, {0, 1}, true},
                          Case{std::numbers::pi_v<float> / 4, {-diagonal, diagonal}, false}}) {
        const sf::Image image = render(standingPose(), {item({{ClothingPart::Head, head}})}, c.look);
        // Torso length 30: the head is 7.5 long and 15 wide, standing on the head joint.
        const Vector2 centre = Vector2(0, 70) + c.along * 3.75f;
        const Vector2 top(-c.along.y, c.along.x); // counter-clockwise side of the bone
        const Vector2 topSide = c.mirrored ? top * -1.0f : top;
        EXPECT_EQ(at(image, centre - c.along * 2 + topSide * 2.5f), sf::Color::Red) << c.look;
        EXPECT_EQ(at(image, centre + c.along * 2 + topSide * 2.5f), sf::Color::Green) << c.look;
        EXPECT_EQ(at(image, centre - c.along * 2 - topSide * 2.5f), sf::Color::Blue) << c.look;
        EXPECT_EQ(at(image, centre + c.along * 2 - topSide * 2.5f), sf::Color::White) << c.look;
    }
}

TEST_F(BodyDrawTest, OrderEntryOutsideTheSectionsDrawsNothing) {
    std::vector<std::pair<int, std::shared_ptr<sf::Texture>>> parts;
    for (int p = 0; p < ClothingPart::Total; p++)
        parts.emplace_back(p, solid(sf::Color(static_cast<sf::Uint8>(40 + 18 * p),
                                              static_cast<sf::Uint8>(250 - 15 * p), 90)));
    const std::vector<Clothing> clothes = {item(parts)};
    Skeleton s = standingPose();
    s.order = {7, 2, 4, 5, 1, 3};
    const sf::Image actual = render(s, clothes);

    target.clear(sf::Color::Black);
    {
        BodyCanvas canvas(target, g::video.camera);
        for (const int section : {2, 4, 5, 1, 3})
            drawSection(canvas, s, clothes, section, 0);
    }
    target.display();
    const sf::Image expected = target.getTexture().copyToImage();

    EXPECT_EQ(at(actual, {-8.5f, 8}), sf::Color::Black); // side-1 calf, left out
    EXPECT_NE(at(actual, {8.5f, 8}), sf::Color::Black);  // side-0 calf, drawn
    ASSERT_EQ(actual.getSize(), expected.getSize());
    EXPECT_TRUE(
        std::equal(actual.getPixelsPtr(), actual.getPixelsPtr() + Size * Size * 4, expected.getPixelsPtr()));
}

TEST(QuadBatchTest, MergesOnlyNeighboursThatShareATexture) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(8, 8));
    sf::Texture a, b;
    ASSERT_TRUE(a.create(1, 1));
    ASSERT_TRUE(b.create(1, 1));
    QuadBatch batch(target);
    const std::array<sf::Vertex, 4> quad{};
    for (const sf::Texture* t : {&a, &a, &b, &a})
        batch.add(t, quad);
    batch.flush();
    EXPECT_EQ(batch.getDrawCalls(), 3);
}
} // namespace
