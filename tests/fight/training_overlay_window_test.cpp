// Training's overlays drawn into a render texture: the boxes where the animation puts them,
// mirrored with the fighter, the push circle and the invulnerable outline, and the frame meter's
// cells in the colours of what each frame was.
#include "fight/player_sim.h"
#include "fight/training_overlay.h"
#include "fight/training_session.h"
#include "support/sim_fixture.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {
// 256 x 144 world units on 1280 x 720 pixels: 5 pixels a unit; world (0, 0) at pixel (640, 500).
const Camera View{-128, 100, 256, 144};

sf::Image render(sf::RenderTexture& target) {
    target.display();
    return target.getTexture().copyToImage();
}

bool greenish(sf::Color c) {
    return c.g > 30 && c.g > 2 * c.r && c.g > 2 * c.b;
}

class TrainingOverlayTest : public sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_TRUE(target.create(1280, 720));
        // A pose with the jab's hit box out: hurt box x -10..10, y 0..60; hit box x 0..40, y 30..50.
        Frame poke = sim::key(10);
        poke.hitBoxes = {sim::jabBox(10)};
        sim::registerAnimation("overlay_poke", MoveCategory::Normal, {poke});
        Frame ghost = sim::key(10);
        ghost.hurtBoxes.clear();
        sim::registerAnimation("overlay_ghost", MoveCategory::Normal, {ghost});
        config.moves[Move::Custom01] = "overlay_poke";
        config.moves[Move::Custom02] = "overlay_ghost";
        fighter.setConfig(config);
    }

    sf::Image drawFighter(int move, int facing, float x) {
        fighter.state.moveIndex = move;
        fighter.state.moveFrame = 0;
        fighter.state.facing = facing;
        fighter.state.position = {x, 0};
        target.clear(sf::Color::Black);
        overlay.addBoxes(fighter, View, {1280, 720});
        overlay.canvas.draw(target);
        return render(target);
    }

    sf::RenderTexture target;
    TrainingOverlay overlay;
    Player fighter;
};

TEST_F(TrainingOverlayTest, BoxesAreDrawnWhereTheAnimationPutsThemAndMirrorWithTheFighter) {
    const sf::Image right = drawFighter(Move::Custom01, 1, 0);
    // The hurt box's outline on its left and right edges; the body shows through inside it.
    EXPECT_EQ(right.getPixel(590, 300), TrainingOverlay::HurtLine);
    EXPECT_EQ(right.getPixel(689, 230), TrainingOverlay::HurtLine);
    EXPECT_EQ(right.getPixel(620, 230), sf::Color::Black);
    EXPECT_EQ(right.getPixel(587, 300), sf::Color::Black);
    // The hit box, x 0..40 and y 30..50: screen x 640..840, y 250..350; red outline, then nothing.
    EXPECT_EQ(right.getPixel(839, 300), TrainingOverlay::HitLine);
    EXPECT_EQ(right.getPixel(760, 251), TrainingOverlay::HitLine);
    EXPECT_EQ(right.getPixel(842, 300), sf::Color::Black);
    EXPECT_EQ(right.getPixel(500, 300), sf::Color::Black);

    // Facing left at x 20 the hit box lies at x -20..20: screen 540..740.
    const sf::Image left = drawFighter(Move::Custom01, -1, 20);
    EXPECT_EQ(left.getPixel(540, 300), TrainingOverlay::HitLine);
    EXPECT_EQ(left.getPixel(538, 300), sf::Color::Black);
    EXPECT_EQ(left.getPixel(839, 300), sf::Color::Black);
    EXPECT_EQ(left.getPixel(690, 400), TrainingOverlay::HurtLine) << "hurt box x 10..30 starts at 690";
}

TEST_F(TrainingOverlayTest, ThePushCircleAndTheInvulnerableOutline) {
    // Push radius: half the push distance, 12.5 units = 62.5 pixels around the feet.
    const sf::Image standing = drawFighter(Move::Custom01, 1, 0);
    EXPECT_EQ(standing.getPixel(702, 500), TrainingOverlay::PushLine);
    EXPECT_EQ(standing.getPixel(577, 500), TrainingOverlay::PushLine);
    EXPECT_EQ(standing.getPixel(640, 437), TrainingOverlay::PushLine);

    // No hurt box on this frame: the body's box is outlined in white, and no green is drawn.
    EXPECT_TRUE(greenish(standing.getPixel(590, 300)));
    const sf::Image ghost = drawFighter(Move::Custom02, 1, 0);
    const Rectangle body = View.getScreen(PlayerSim::boundingBox(fighter, 0), {1280, 720});
    const unsigned midY = static_cast<unsigned>(body.y + body.h / 2);
    ASSERT_GT(body.h, 20);
    EXPECT_EQ(ghost.getPixel(static_cast<unsigned>(body.x + 1), midY), TrainingOverlay::InvulnerableLine);
    EXPECT_FALSE(greenish(ghost.getPixel(620, 230)));
}

TEST_F(TrainingOverlayTest, MeterCellsTakeTheColourOfEachFrameAndDrawingChangesNothing) {
    Frame active = sim::key(2);
    active.hitBoxes = {sim::jabBox(10)};
    active.hitBoxes[0].w = 80;
    sim::registerAnimation("overlay_meter", MoveCategory::Normal, {sim::key(5), active, sim::key(10)})
        .from[Move::Stand] = true;
    config.moves[Move::Custom03] = "overlay_meter";
    config.motions[Move::Custom03] = "C";
    TrainingSettings settings;
    settings.guard = TrainingSettings::GuardAll;
    settings.boxes = settings.inputs = settings.combo = settings.moveData = false;
    auto session = std::make_unique<TrainingSession>(config, config, settings, 1);
    session->reset(TrainingSession::Centre);
    session->step(sim::press("C"));
    for (int i = 0; i < 40; i++)
        session->step(sim::press(""));
    ASSERT_GT(session->meter().length(), 10);

    const Game::SaveState before = session->game().saveState();
    target.clear(sf::Color::Black);
    overlay.draw(target, *session, View);
    const sf::Image image = render(target);
    EXPECT_TRUE(sim::sameSnapshot(session->game().saveState(), before)) << "drawing writes nothing";

    // Cells of 8 pixels from x 120; the rows' cells span y 624..638 and 642..656.
    const FrameMeter& meter = session->meter();
    for (int i = 0; i < meter.length(); i++) {
        for (int f = 0; f < 2; f++) {
            const sf::Color expected = TrainingOverlay::frameKindColour(meter.cell(f, i).kind);
            EXPECT_EQ(image.getPixel(static_cast<unsigned>(123 + 8 * i), f == 0 ? 634 : 652), expected)
                << "fighter " << f << " cell " << i;
        }
    }
    EXPECT_EQ(image.getPixel(123, 634), TrainingOverlay::frameKindColour(FrameKind::Startup));
    EXPECT_EQ(image.getPixel(123 + 8 * 5, 634), TrainingOverlay::frameKindColour(FrameKind::Active));
}
} // namespace
