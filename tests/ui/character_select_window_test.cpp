// The character select driven frame by frame: one creator per player, the configurations handed
// back on the first frame in which every player is confirmed, and backing out.
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/character_select.h"

#include "support/sim_moves.h"
#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

namespace {
using Key = sf::Keyboard;
using Step = CharacterSelect::Step;
using screen_input::runFrame;

class Select : public ::testing::Test {
protected:
    StoreWorkDir dir;
    std::vector<Player::Config> confirmed;

    void SetUp() override {
        screen_input::openWindow();
        for (int seat = 0; seat < 4; seat++) {
            g::save.buttonConfigs[seat] = Button::Config();
            g::save.loadButtonConfig(seat);
        }
        // Two slots told apart by their clothes, with the stance moves Confirm asks for.
        for (int slot = 0; slot < 2; slot++) {
            g::save.playerConfigs[slot] = sim::registerMoveset();
            g::save.playerConfigs[slot].clothes.push_back({"slot" + std::to_string(slot), 10, 20, 30});
        }
    }

    Step frame(CharacterSelect& select, std::initializer_list<Key::Key> keys = {}) {
        return runFrame([&] { return select.frame(confirmed); }, keys);
    }
};

TEST_F(Select, EachColumnIsOneSeatOfThePlayerCount) {
    for (int players : {1, 2, 4}) {
        const CharacterSelect select(players);
        ASSERT_EQ(select.creators.size(), static_cast<size_t>(players));
        for (int i = 0; i < players; i++) {
            EXPECT_EQ(select.creators[i].fighter.seat, i);
            EXPECT_EQ(select.creators[i].playerCount, players);
        }
    }
}

TEST_F(Select, ConfigurationsComeBackInPlayerOrderOnceEveryoneIsConfirmed) {
    CharacterSelect select(2);
    EXPECT_EQ(frame(select, {Key::Right}), Step::Waiting); // seat 1 moves to slot 1
    EXPECT_EQ(frame(select, {Key::J}), Step::Waiting);     // seat 0 takes slot 0
    EXPECT_EQ(frame(select, {Key::J}), Step::Waiting);     // and confirms it
    EXPECT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(frame(select, {Key::Numpad1}), Step::Waiting);
    ASSERT_EQ(frame(select, {Key::Numpad1}), Step::AllReady);
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(confirmed[0], g::save.playerConfigs[0]);
    EXPECT_EQ(confirmed[1], g::save.playerConfigs[1]);
}

TEST_F(Select, TauntWithdrawsAConfirmationAndTheOthersWait) {
    CharacterSelect select(2);
    frame(select, {Key::J});
    frame(select, {Key::J});
    ASSERT_TRUE(select.creators[0].ready);
    // Seat 0 holds Taunt for a frame: test mode ends and the confirmation with it.
    screen_input::startFrame();
    sf::Event taunt{};
    taunt.type = sf::Event::KeyPressed;
    taunt.key.code = Key::Semicolon;
    g::input.processEvent(taunt);
    g::video.clear();
    EXPECT_EQ(select.frame(confirmed), Step::Waiting);
    g::video.display();
    taunt.type = sf::Event::KeyReleased;
    g::input.processEvent(taunt);
    EXPECT_FALSE(select.creators[0].ready);

    frame(select, {Key::Numpad1});
    EXPECT_EQ(frame(select, {Key::Numpad1}), Step::Waiting);
    EXPECT_EQ(confirmed.size(), 1u);
}

TEST_F(Select, EachColumnSaysWhatItsPlayerIsDoing) {
    CharacterSelect select(2);
    Creator& first = select.creators[0];
    struct Case {
        int phase;
        bool testMode, ready;
        int unconfirmed;
        const char* status;
    };
    const Case cases[] = {
        {Creator::ChooseSlot, false, false, 2, "choosing"},
        {Creator::Modify, false, false, 2, "building"},
        {Creator::ChooseColour, false, false, 1, "building"},
        {Creator::Modify, true, false, 2, "building"}, // trying the fighter out
        {Creator::Modify, true, true, 1, "waiting for 1"},
        {Creator::Modify, true, true, 3, "waiting for 3"},
        {Creator::Modify, true, true, 0, "ready"},
    };
    for (const Case& c : cases) {
        first.phase = c.phase;
        first.testMode = c.testMode;
        first.ready = c.ready;
        EXPECT_EQ(CharacterSelect::statusOf(first, c.unconfirmed), c.status);
    }
}

TEST_F(Select, AFighterFileThatCouldNotBeReadIsSaidInTheWindow) {
    const auto problems = g::save.slotProblems;
    g::save.slotProblems[3] = "not a fighter (damaged, or beyond the limits of one)";
    g::save.slotProblems[7] = "cannot be read";
    const CharacterSelect select(2);
    g::save.slotProblems = problems;
    const std::string& said = select.creators[0].toast.text;
    EXPECT_EQ(said.rfind("save/player3.json: not a fighter (damaged, or beyond the limits of one) (and ", 0), 0u)
        << said;
    EXPECT_EQ(select.creators[0].toast.tone, Toast::Failed);
    EXPECT_FALSE(select.creators[1].toast.visible());
}

TEST_F(Select, BackingOutOfTheGridOrEscapeEndsItForEveryone) {
    for (Key::Key leave : {Key::O, Key::Numpad6, Key::Escape}) {
        SCOPED_TRACE(leave);
        CharacterSelect select(2);
        frame(select, {Key::J}); // seat 0 is past its grid; the back-out still ends the select
        EXPECT_EQ(frame(select, {leave}), leave == Key::O ? Step::Waiting : Step::Cancelled);
        if (leave == Key::O) { // D in Modify goes back to the grid, D there ends the select
            EXPECT_EQ(frame(select, {Key::O}), Step::Cancelled);
        }
    }
}
} // namespace
