// The shipped fighters drawn side by side at the closest distance the fight keeps them apart:
// neither body sinks into the other's torso; a guarding fist may touch its edge.

#include "app/globals.h"
#include "data/shipped_data.h"
#include "fight/game_state.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
constexpr unsigned Width = 800, Height = 900; // 10 pixels a world unit

class PointBlank : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Everything the suite adds to the global store is taken out again afterwards, so the
        // tests that run after it in the same process see only their own clothing.
        for (const auto& [name, clothing] : g::save.clothingCache)
            storeClothing.insert(name);
        for (const auto& [path, texture] : g::save.textureCache)
            storeTextures.insert(path);
        camera = g::video.camera;
        shipped::DataWorkDir dir;
        for (const std::string& name : shipped::moveNames())
            if (g::save.getAnimation("data/moves/" + name + ".json")) loaded.push_back(name);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("data/clothing", error))
            g::save.getClothing(entry.path());
        roster = shipped::fighters();
    }
    static void TearDownTestSuite() {
        for (const std::string& name : loaded)
            g::save.animationCache.erase(name);
        std::erase_if(g::save.clothingCache,
                      [](const auto& entry) { return !storeClothing.count(entry.first); });
        std::erase_if(g::save.textureCache,
                      [](const auto& entry) { return !storeTextures.count(entry.first); });
        g::video.camera = camera;
    }

    static std::vector<std::string> loaded;
    static std::vector<PlayerConfig> roster;
    static std::set<std::string> storeClothing, storeTextures;
    static Camera camera;
};

std::vector<std::string> PointBlank::loaded;
std::vector<PlayerConfig> PointBlank::roster;
std::set<std::string> PointBlank::storeClothing, PointBlank::storeTextures;
Camera PointBlank::camera;

// Which pixels a skeleton covers, drawn alone on a transparent target.
std::vector<bool> coverage(const Skeleton& s, const std::vector<Clothing>& clothes, float look) {
    sf::RenderTexture target;
    EXPECT_TRUE(target.create(Width, Height));
    target.clear(sf::Color::Transparent);
    s.draw(&target, clothes, look);
    target.display();
    const sf::Image image = target.getTexture().copyToImage();
    std::vector<bool> covered(Width * Height);
    for (unsigned y = 0; y < Height; ++y)
        for (unsigned x = 0; x < Width; ++x)
            covered[y * Width + x] = image.getPixel(x, y).a > 128;
    return covered;
}

TEST_F(PointBlank, StandingFightersKeepOutOfEachOthersTorso) {
    ASSERT_GE(roster.size(), 6u);
    ASSERT_NE(g::save.getClothing("skin"), nullptr) << "the shipped clothing did not load";
    g::video.camera = Camera();
    g::video.camera.x = -40;
    g::video.camera.y = 90;
    g::video.camera.w = 80;
    g::video.camera.h = 90;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        Game game;
        game.players[0].setConfig(roster[i]);
        game.players[1].setConfig(roster[i]);
        game.init(2, 3, 99);
        // The closest the fight lets two standing fighters be: 25 apart.
        Player& left = game.players[0];
        Player& right = game.players[1];
        left.state.position = {-12.5f, 0};
        right.state.position = {12.5f, 0};
        left.state.facing = 1;
        right.state.facing = -1;
        right.state.lookAngle = 3.14159265f;
        for (const bool leftStrikes : {true, false}) {
            Player& whole = leftStrikes ? left : right;
            Player& other = leftStrikes ? right : left;
            Skeleton torso = other.getSkeleton();
            torso.order = {4, 9, 9, 9, 9, 9}; // the body section alone
            const std::vector<bool> a = coverage(whole.getSkeleton(), whole.clothing, whole.state.lookAngle);
            const std::vector<bool> b = coverage(torso, other.clothing, other.state.lookAngle);
            int overlap = 0, torsoPixels = 0;
            for (std::size_t p = 0; p < a.size(); ++p) {
                torsoPixels += b[p];
                overlap += a[p] && b[p];
            }
            EXPECT_GT(torsoPixels, 1000) << "fighter " << i << ": no torso drawn";
            // Four square units (100 pixels each): a fist's tip against the chest, not a body in it.
            EXPECT_LE(overlap, 400) << "fighter " << i << (leftStrikes ? " left" : " right")
                                    << " body over the other's torso";
        }
    }
}
} // namespace
