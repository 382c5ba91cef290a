// A motion recorded in the creator comes out in a match: real key presses at a human pace go
// through the creator's recorder, the fighter is saved, and the same presses in a match start
// the recorded move, not the plain button's normal that shares its last press.
#include "fight/game_state.h"
#include "input/seat_input.h"
#include "services/save.h"
#include "ui/creator_fixture.h"

#include <vector>

namespace creator_test {
namespace {

constexpr int MoveListRow = 3, SaveRow = 6;

// One step of a performance: what goes down and up on a frame, then frames of holding.
struct Beat {
    std::vector<sf::Event> events;
    int hold;
};

// 236A the way a person enters it: each direction held a few frames, the button pressed while
// forward is held, then everything let go (which writes a neutral after the button).
const std::vector<Beat> Fireball = {
    {{press(Key::Down)}, 5},
    {{press(Key::Right)}, 4},
    {{release(Key::Down)}, 4},
    {{press(Key::A)}, 3},
    {{release(Key::A)}, 2},
    {{release(Key::Right)}, 0},
};
// 214B, a quarter circle back, in the same way.
const std::vector<Beat> Hurricane = {
    {{press(Key::Down)}, 4},
    {{press(Key::Left)}, 5},
    {{release(Key::Down)}, 3},
    {{press(Key::B)}, 4},
    {{release(Key::B), release(Key::Left)}, 0},
};

class CreatorMotion : public CreatorWindow {
protected:
    CreatorMotion() {
        // A person walks forward or crouches on the way through a motion: the specials start
        // from there as the shipped ones do.
        for (const char* name : {"fixSpecial", "fixSuper"})
            for (int from : {Move::Stand, Move::WalkForwards, Move::WalkBackwards, Move::Crouch})
                g::save.animationCache.at(name)->from[from] = true;
    }

    // Modify menu to the recorder of custom slot `n`, with the first animation of `category`.
    void recordInto(int n, int categoryIndex, const std::vector<Beat>& performance) {
        ASSERT_EQ(creator.phase, Creator::Modify);
        creator.menuSelection = MoveListRow;
        tap(Key::B);
        ASSERT_EQ(creator.phase, Creator::EditMoves);
        creator.movePage = 1;
        creator.moveSelection = 3 * n;
        tap(Key::B);
        ASSERT_EQ(creator.phase, Creator::ChooseAnimation);
        creator.categorySelection = categoryIndex;
        creator.animationSelection = 0;
        frame();
        tap(Key::B);
        ASSERT_EQ(creator.phase, Creator::RecordMotion);
        for (const Beat& beat : performance) {
            frame(beat.events);
            for (int i = 0; i < beat.hold; i++)
                frame();
        }
        for (int i = 0; i < 60 && creator.phase == Creator::RecordMotion; i++)
            frame();
        ASSERT_EQ(creator.phase, Creator::EditMoves) << "the recording ends once the player lets go";
        tap(Key::D);
        ASSERT_EQ(creator.phase, Creator::Modify);
    }
    // The same performance in a match against a fighter that stands still; answers the custom
    // slots the fighter started, in order.
    std::vector<int> perform(const Player::Config& fighter, const std::vector<Beat>& performance) {
        Game game;
        game.players[0].setConfig(fighter);
        game.players[1].setConfig(stance);
        game.init(2, 3, 99);
        while (game.inIntro())
            game.advanceFrame();
        std::vector<int> started;
        const auto step = [&](const std::vector<sf::Event>& events) {
            g::input.prepEvents();
            for (const sf::Event& event : events)
                g::input.processEvent(event);
            game.players[0].input = SeatInput::read(0);
            game.advanceFrame();
            const int move = game.players[0].state.moveIndex;
            if (move >= Move::Custom00 && (started.empty() || started.back() != move)) started.push_back(move);
        };
        for (const Beat& beat : performance) {
            step(beat.events);
            for (int i = 0; i < beat.hold; i++)
                step({});
        }
        for (int i = 0; i < 30; i++)
            step({});
        return started;
    }
};

TEST_F(CreatorMotion, RecordedMotionsSavedAndPerformedInAMatchStartTheirMoves) {
    g::save.playerConfigs[6] = stance; // Custom00 holds the plain A normal
    openSlot(6);
    recordInto(1, 2, Fireball);  // Special: fixSpecial
    recordInto(2, 3, Hurricane); // Super: fixSuper
    const Player::Config& built = creator.fighter.config;
    EXPECT_EQ(built.moves[Move::Custom01], "fixSpecial");
    EXPECT_EQ(built.motions[Move::Custom01], "236A") << "no neutral after the button";
    EXPECT_EQ(built.moves[Move::Custom02], "fixSuper");
    EXPECT_EQ(built.motions[Move::Custom02], "214B");

    creator.menuSelection = SaveRow;
    tap(Key::B);
    ASSERT_EQ(creator.toast.text, "Saved to slot 7");
    Player::Config saved;
    ASSERT_TRUE(saved.loadFromText(slotText(6)));
    EXPECT_EQ(saved, built);

    EXPECT_EQ(perform(saved, Fireball), std::vector<int>{Move::Custom01});
    EXPECT_EQ(perform(saved, Hurricane), std::vector<int>{Move::Custom02});
    // The plain A still comes out alone.
    EXPECT_EQ(perform(saved, {{{press(Key::A)}, 2}, {{release(Key::A)}, 0}}), std::vector<int>{Move::Custom00});

    // The motion as it was stored before: the trailing neutral lets the plain A win.
    Player::Config old = saved;
    old.motions[Move::Custom01] = "236A5";
    EXPECT_EQ(perform(old, Fireball), std::vector<int>{Move::Custom00});
}

} // namespace
} // namespace creator_test
