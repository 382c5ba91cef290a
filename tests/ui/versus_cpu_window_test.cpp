// The "Versus CPU" select driven by real key events and clicks: the player's creator first, then
// the computer's column on seat 0's keys, handed back as a fighter slot and a level.
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_fixture.h"
#include "ui/character_select.h"
#include "ui/versus_cpu.h"

#include "support/key_events.h"
#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

#include <set>

namespace {
using Key = sf::Keyboard;
using Step = VersusCpuSelect::Step;
using key_events::seatKey;
using screen_input::runFrame;

class VersusCpuSelectTest : public ::testing::Test {
protected:
    StoreWorkDir dir;

    void SetUp() override {
        screen_input::openWindow();
        g::save.buttonConfigs[0] = Button::Config();
        g::save.loadButtonConfig(0);
        // Two saved fighters told apart by their clothes, in slots 2 and 5; the rest empty.
        for (int slot = 0; slot < Creator::SlotCount; slot++)
            g::save.playerConfigs[static_cast<size_t>(slot)] = Player::Config();
        // They carry the stance moves Confirm asks for.
        for (int slot : {2, 5}) {
            g::save.playerConfigs[static_cast<size_t>(slot)] = sim::registerMoveset();
            g::save.playerConfigs[static_cast<size_t>(slot)].clothes.push_back(
                {"slot" + std::to_string(slot), 10, 20, 30});
        }
    }

    Step frame(VersusCpuSelect& select, std::initializer_list<Key::Key> keys = {},
               Vector2 pointer = {-100, -100}, bool click = false) {
        return runFrame([&] { return select.frame(); }, keys, pointer, click);
    }

    static Key::Key key(int button) { return seatKey(button); }

    static Vector2 centre(Rectangle r, float part) { return {r.x + r.w * part, r.y + r.h / 2}; }
};

TEST_F(VersusCpuSelectTest, SeatZeroPicksItsFighterThenTheComputersSlotAndLevel) {
    VersusCpuSelect select;
    EXPECT_EQ(select.cpu.slot, CpuColumn::Random);
    // Before the player's fighter is confirmed, seat 0's keys belong to the grid only.
    // (A key counts once per frame: one tap per frame.)
    frame(select, {key(Button::Right)});
    EXPECT_EQ(frame(select, {key(Button::Right)}), Step::Waiting);
    EXPECT_EQ(select.cpu.slot, CpuColumn::Random);
    EXPECT_EQ(select.human.slotSelection, 2);
    EXPECT_EQ(frame(select, {key(Button::B)}), Step::Waiting); // slot 2 taken
    EXPECT_EQ(frame(select, {key(Button::B)}), Step::Waiting); // and confirmed
    ASSERT_TRUE(select.human.ready);
    // The B that confirmed the player did not confirm the computer.
    EXPECT_FALSE(select.cpu.ready);

    // Left from "random" wraps to the last slot, Right comes back and goes on to slot 0.
    frame(select, {key(Button::Left)});
    EXPECT_EQ(select.cpu.slot, Creator::SlotCount - 1);
    frame(select, {key(Button::Right)});
    frame(select, {key(Button::Right)});
    EXPECT_EQ(select.cpu.slot, 0);
    for (int i = 0; i < 5; i++)
        frame(select, {key(Button::Right)});
    EXPECT_EQ(select.cpu.slot, 5);
    // Up to the top level and no further; Down steps back.
    for (int i = 0; i < 6; i++)
        frame(select, {key(Button::Up)});
    EXPECT_EQ(select.cpu.level, 8);
    frame(select, {key(Button::Down)});
    EXPECT_EQ(select.cpu.level, 7);
    frame(select, {key(Button::Up)});
    ASSERT_EQ(frame(select, {key(Button::B)}), Step::AllReady);
    EXPECT_EQ(select.cpu.level, 8);
    EXPECT_EQ(select.cpu.resolvedSlot(12345), 5);
    EXPECT_EQ(select.human.fighter.config, g::save.playerConfigs[2]);
}

TEST_F(VersusCpuSelectTest, TheMouseStepsTheRowsAndConfirms) {
    VersusCpuSelect select;
    frame(select); // lays the column out
    const CpuColumn& cpu = select.cpu;
    EXPECT_GT(cpu.area.x, 0);
    frame(select, {}, centre(cpu.fighterRow(), 0.9f), true);
    EXPECT_EQ(cpu.slot, 0);
    frame(select, {}, centre(cpu.fighterRow(), 0.1f), true);
    frame(select, {}, centre(cpu.fighterRow(), 0.1f), true);
    EXPECT_EQ(cpu.slot, Creator::SlotCount - 1);
    // The middle of a row does nothing; the level stays within 1-8.
    frame(select, {}, centre(cpu.fighterRow(), 0.5f), true);
    EXPECT_EQ(cpu.slot, Creator::SlotCount - 1);
    for (int i = 0; i < 5; i++)
        frame(select, {}, centre(cpu.levelRow(), 0.1f), true);
    EXPECT_EQ(cpu.level, 1);
    frame(select, {}, centre(cpu.confirmRow(), 0.5f), true);
    EXPECT_TRUE(cpu.ready);
    // The computer waits for the player, who takes the fighter of slot 2.
    EXPECT_EQ(frame(select), Step::Waiting);
    frame(select, {key(Button::Right)});
    frame(select, {key(Button::Right)});
    frame(select, {key(Button::B)});
    EXPECT_EQ(frame(select, {key(Button::B)}), Step::AllReady);
}

TEST_F(VersusCpuSelectTest, RandomDrawsOnlySavedFightersAndBackingOutCancels) {
    CpuColumn column;
    std::set<int> drawn;
    for (uint64_t seed = 0; seed < 16; seed++)
        drawn.insert(column.resolvedSlot(seed));
    EXPECT_EQ(drawn, (std::set<int>{2, 5}));
    for (int slot : {2, 5})
        g::save.playerConfigs[static_cast<size_t>(slot)] = Player::Config();
    EXPECT_EQ(column.resolvedSlot(7), 0) << "with nothing saved the first slot plays";

    for (Key::Key leave : {key(Button::D), Key::Escape}) {
        VersusCpuSelect select;
        EXPECT_EQ(frame(select, {leave}), Step::Cancelled);
    }
}
} // namespace

namespace {
// In a four-player select, a seat without a controller gets a row at the bottom of its column
// that hands it to the computer; a seat with one never does.
TEST(LocalSelectCpuRow, OnlySeatsWithoutAControllerCanBeHandedToTheComputer) {
    StoreWorkDir dir;
    screen_input::openWindow();
    for (int seat = 0; seat < 4; seat++)
        g::save.buttonConfigs[static_cast<size_t>(seat)] = Button::Config();
    g::save.loadButtonConfig(0);
    g::save.loadButtonConfig(1);
    g::save.buttonConfigs[2].index = -1;
    g::save.buttonConfigs[3].index = -1;
    CharacterSelect select(4);
    std::vector<Player::Config> confirmed;
    const auto clickRow = [&](int seat, float part) {
        const Rectangle r = select.cpuRow(seat);
        screen_input::runFrame([&] { return select.frame(confirmed); }, {}, {r.x + r.w * part, r.y + r.h / 2},
                               true);
    };
    for (int i = 0; i < 3; i++)
        clickRow(2, 0.9f);
    clickRow(3, 0.1f); // off wraps round to the top level
    clickRow(0, 0.9f);
    EXPECT_EQ(select.cpuLevels, (std::vector<int>{0, 0, 3, 8}));
    clickRow(3, 0.9f); // and back to off
    clickRow(2, 0.1f);
    EXPECT_EQ(select.cpuLevels, (std::vector<int>{0, 0, 2, 0}));
}
} // namespace
