// The shipped fighters drawn side by side at the closest distance the fight keeps them apart:
// neither body sinks into the other's torso, a guarding fist may touch its edge, and a strike
// thrown there ends on the opponent's body instead of coming out of its back.

#include "data/shipped_data.h"
#include "fight/game_state.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr unsigned Width = 800, Height = 900; // 10 pixels a world unit
constexpr float PixelsPerUnit = 10;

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
    // One target for every picture: making one costs more than drawing on it.
    static sf::RenderTexture target;
    if (target.getSize().x != Width) {
        EXPECT_TRUE(target.create(Width, Height));
    }
    target.clear(sf::Color::Transparent);
    s.draw(target, g::video.camera, clothes, look);
    target.display();
    const sf::Image image = target.getTexture().copyToImage();
    const sf::Uint8* rgba = image.getPixelsPtr();
    std::vector<bool> covered(Width * Height);
    for (std::size_t p = 0; p < covered.size(); ++p)
        covered[p] = rgba[4 * p + 3] > 128;
    return covered;
}

// With SKIRMORA_TEST_SHOTS naming a folder, the two fighters drawn together as `name`.png there,
// to look at what the numbers say.
void saveShot(const std::string& name, Player& a, Player& b) {
    const char* dir = std::getenv("SKIRMORA_TEST_SHOTS");
    if (!dir) return;
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(Width, Height));
    target.clear(sf::Color(90, 105, 125));
    for (Player* p : {&b, &a})
        p->getSkeleton().draw(target, g::video.camera, p->clothing, p->state.lookAngle);
    target.display();
    target.getTexture().copyToImage().saveToFile(std::string(dir) + "/" + name + ".png");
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

// How far, in pixels, the attacker's front reaches past the back of the opponent's drawn body
// level with it (negative: short of the back). Both face each other, the attacker on the left.
int pastTheBack(const std::vector<bool>& attacker, const std::vector<bool>& opponent) {
    int front = -1, frontRow = 0;
    for (unsigned y = 0; y < Height; ++y)
        for (unsigned x = 0; x < Width; ++x)
            if (attacker[y * Width + x] && int(x) > front) {
                front = int(x);
                frontRow = int(y);
            }
    // Two units above and below the tip: the body the tip is in, not a limb far from it.
    const int band = int(2 * PixelsPerUnit);
    int back = -1;
    for (int y = std::max(0, frontRow - band); y <= std::min(int(Height) - 1, frontRow + band); ++y)
        for (unsigned x = 0; x < Width; ++x)
            if (opponent[unsigned(y) * Width + x]) back = std::max(back, int(x));
    // Nothing of the opponent at that height: the strike passes over or under it, not through.
    return back < 0 ? -int(Width) : front - back;
}

TEST_F(PointBlank, StrikesEndOnTheOpponentsBody) {
    ASSERT_GE(roster.size(), 6u);
    // The match moves the camera as it plays: each picture is taken with this one.
    Camera still;
    still.x = -40;
    still.y = 90;
    still.w = Width / PixelsPerUnit;
    still.h = Height / PixelsPerUnit;
    int checked = 0;
    std::string table = "fighter | move | frame | past the back (units)\n";
    for (std::size_t i = 0; i < roster.size(); ++i) {
        Game game;
        game.players[0].setConfig(roster[i]);
        game.players[1].setConfig(roster[i]);
        game.init(2, 3, 99);
        while (game.state.timer > game.roundTime * 60)
            game.advanceFrame();
        const Game::SaveState intro = game.saveState();
        Player& me = game.players[0];
        Player& them = game.players[1];
        std::set<std::string> seen;
        for (int slot = Move::Custom00; slot < Move::Total; ++slot) {
            const Animation* a = me.getAnimation(slot);
            if (!a || !shipped::isGroundStrike(*a) || !seen.insert(a->name).second) continue;
            game.loadState(intro);
            // Left of the middle, so that the longest arm stays in the picture.
            me.state.position = {-32.5f, 0};
            them.state.position = {-7.5f, 0};
            me.state.facing = 1;
            them.state.facing = -1;
            game.advanceFrame();
            shipped::startMove(me, slot);
            int worst = -int(Width), lastKey = -1;
            for (int step = 0; step < 120 && me.state.moveIndex == slot; ++step) {
                // A blow at an opponent already in the air is a juggle, not a strike at point
                // blank: nothing keeps the two apart there but the hits themselves.
                const bool standing = them.state.position.y <= 0;
                game.advanceFrame();
                // The frame each blow comes out on: later frames show the opponent reeling.
                const int key = me.getKeyFrame();
                if (me.getFrame().hitBoxes.empty() || key == lastKey || !standing) continue;
                lastKey = key;
                g::video.camera = still;
                const int past =
                    pastTheBack(coverage(me.getSkeleton(), me.clothing, me.state.lookAngle),
                                coverage(them.getSkeleton(), them.clothing, them.state.lookAngle));
                worst = std::max(worst, past);
                saveShot(std::to_string(i) + "_" + a->name + "_" + std::to_string(me.state.moveFrame), me,
                         them);
                // A unit of slack: the fist's knuckles on the shoulder blade.
                EXPECT_LE(past, PixelsPerUnit) << "fighter " << i << " " << a->name << " frame "
                                               << me.state.moveFrame << " comes out of the opponent's back";
                ++checked;
            }
            char row[128];
            std::snprintf(row, sizeof row, "%zu | %s | %.1f\n", i, a->name.c_str(), worst / PixelsPerUnit);
            table += row;
        }
    }
    std::printf("%s", table.c_str());
    EXPECT_GT(checked, 0);
}
} // namespace
