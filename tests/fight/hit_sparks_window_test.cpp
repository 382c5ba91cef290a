// The sparks on screen: each kind has its own colour at the contact, the heavy hit its ring, and
// the match frame shows the spark where a jab lands for as long as the hit stop lasts.

#include "fight/game_tools.h"
#include "fight/hit_sparks.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {
constexpr unsigned Width = 1280, Height = 720;

sf::Image render(const HitSpark& spark) {
    sf::RenderTexture target;
    EXPECT_TRUE(target.create(Width, Height));
    target.clear(sf::Color::Black);
    drawHitSpark(target, spark);
    target.display();
    return target.getTexture().copyToImage();
}

sf::Vector2u pixelOf(Vector2 world) {
    const Vector2 p = g::video.camera.getScreen(world, Vector2(Width, Height));
    return {static_cast<unsigned>(std::lround(p.x)), static_cast<unsigned>(std::lround(p.y))};
}

class HitSparksWindowTest : public sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        saved = g::video.camera;
        g::video.camera = Camera();
        g::video.camera.x = -128;
        g::video.camera.y = 112;
        g::video.camera.w = 256;
        g::video.camera.h = 144;
    }
    // The small moveset goes again, so later tests in this process list only their own moves.
    void TearDown() override {
        g::video.camera = saved;
        std::erase_if(g::save.animationCache,
                      [](const auto& entry) { return entry.first.rfind("sim_", 0) == 0; });
    }

    Camera saved;
};

TEST_F(HitSparksWindowTest, EachKindHasItsOwnColourAtTheContact) {
    std::set<std::tuple<int, int, int>> cores;
    for (const HitSpark::Kind kind : {HitSpark::Hit, HitSpark::HeavyHit, HitSpark::Block}) {
        HitSpark spark;
        spark.kind = kind;
        spark.point = {0, 40};
        spark.life = 8;
        const sf::Image image = render(spark);
        const sf::Vector2u at = pixelOf(spark.point);
        const sf::Color core = image.getPixel(at.x, at.y);
        EXPECT_NE(core, sf::Color::Black) << "kind " << kind;
        cores.insert({core.r, core.g, core.b});
        // The block is cold, the hits warm.
        if (kind == HitSpark::Block)
            EXPECT_GT(core.b, core.r);
        else
            EXPECT_GT(core.r, core.b);
        // Only the heavy hit has a ring, about 1.1 times its burst away: 15 units, 5 pixels
        // a unit, at 0.55 of its full size on the frame it lands.
        const unsigned ring = at.x + static_cast<unsigned>(15 * 5 * 0.55f * 1.12f);
        EXPECT_EQ(image.getPixel(ring, at.y + 6) != sf::Color::Black, kind == HitSpark::HeavyHit) << kind;
        // Far from the contact nothing is drawn.
        EXPECT_EQ(image.getPixel(at.x + 150, at.y), sf::Color::Black);
    }
    EXPECT_EQ(cores.size(), 3u) << "three kinds, three colours";
}

TEST_F(HitSparksWindowTest, TheMatchFrameShowsTheSparkWhereTheJabLands) {
    sim::registerAttack("sim_spark_heavy", sim::jabBox(12));
    config.moves[Move::Custom00] = "sim_spark_heavy";
    Game game;
    startMatch(game, 2);
    game.players[0].state.position = {-20, 0};
    game.players[1].state.position = {15, 0};
    step(game);
    step(game, {"A"});
    std::vector<HitSpark> sparks;
    for (int steps = 0; steps < 10 && sparks.empty(); ++steps) {
        step(game);
        sparks = getHitSparks(Player::Others(game.players, 2));
    }
    ASSERT_EQ(sparks.size(), 1u);
    ASSERT_EQ(sparks[0].kind, HitSpark::HeavyHit);
    const Camera view = g::video.camera;
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(Width, Height));
    const auto frame = [&] {
        g::video.camera = view; // the step eases the camera; keep the contact where it was
        target.clear(sf::Color::Black);
        drawMatch(target, game);
        target.display();
        return target.getTexture().copyToImage();
    };
    const sf::Vector2u at = pixelOf(sparks[0].point);
    const sf::Color heavyCore(255, 196, 110);
    EXPECT_EQ(frame().getPixel(at.x, at.y), heavyCore);
    for (int steps = 0; steps < 40; ++steps)
        step(game);
    EXPECT_NE(frame().getPixel(at.x, at.y), heavyCore) << "the spark outlives the hit stop";
}
} // namespace
