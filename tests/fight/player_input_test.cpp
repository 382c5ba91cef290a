/*
 * Tests the input side of Player. Covered are: reading a seat's buttons, writing the history as a
 * keypad-notation buffer of '|'-ended entries, choosing the best-matching motion, checking a move
 * can start from the current one, and the setMove, inMove and doneMove rules. fighter() fills the
 * history as steps would, newest at index 0, and tail() keeps the buffer's last entries so each
 * case compares only what it pushed.
 */
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
using sim::press;

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

class PlayerInputTest : public sim::SimTest {
protected:
    // A standing fighter whose history holds `inputs`, oldest first, as the step records them.
    Player fighter(const std::vector<std::string_view>& inputs, int facing = 1) {
        Player p;
        p.setConfig(config);
        p.state.facing = facing;
        for (const std::string_view keys : inputs) {
            // Each new input shifts every entry one place older and drops the oldest, then takes
            // index 0.
            for (int i = Button::History - 1; i > 0; i--)
                p.state.inputHistory[i] = p.state.inputHistory[i - 1];
            p.state.inputHistory[0] = press(keys);
        }
        return p;
    }
    // The last `entries` entries of the buffer.
    static std::string tail(const std::string& buffer, int entries) {
        // Scans back from the end counting bars and stops on the (entries + 1)th, leaving `at`
        // just after it. For "a|b|c|" with 2 entries it stops at the bar after a and returns
        // "b|c|"; if there are too few bars, `at` reaches 0 and the whole buffer is returned.
        size_t at = buffer.size();
        for (int bars = 0; at > 0; at--)
            if (buffer[at - 1] == '|' && ++bars > entries) break;
        return buffer.substr(at);
    }
};

TEST_F(PlayerInputTest, ReadsAttackButtonsOnTheirPressFrameOnly) {
    // The save's button config and keyboard controller 8 are globals, so both are saved here and
    // restored at the end. Meanwhile, button b is bound to key 10 + b.
    const Button::Config savedBindings = g::save.buttonConfigs[0];
    const InputInterpreter::Controller savedKeyboard = g::input.controllers[8];
    Button::Config bindings;
    bindings.index = 8;
    for (int b = 0; b < Button::Total; b++)
        bindings.button[b] = 10 + b;
    g::save.buttonConfigs[0] = bindings;
    auto& keyboard = g::input.controllers[8];

    Player p;
    p.seat = -1;
    keyboard.pressedFlags[10 + Button::A] = keyboard.heldFlags[10 + Button::A] = true;
    // Seat -1 reads nothing even while A is both pressed and held.
    EXPECT_EQ(SeatInput::read(p.seat).toWord(), 0u) << "no seat, no input";

    p.seat = 0;
    keyboard.heldFlags[10 + Button::Right] = true;
    std::vector<std::string> frames;
    for (int frame = 0; frame < 10; frame++) {
        // A stays held throughout but shows only on frame 0, its press frame. B shows only on
        // frame 4 though held from then on, while the held Right shows every frame.
        keyboard.pressedFlags[10 + Button::A] = frame == 0;
        keyboard.pressedFlags[10 + Button::B] = frame == 4;
        keyboard.heldFlags[10 + Button::B] = frame >= 4;
        const Button::Flag f = SeatInput::read(p.seat);
        frames.push_back(std::string(f.Right ? "r" : "") + (f.A ? "A" : "") + (f.B ? "B" : ""));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"rA", "r", "r", "r", "rAB", "r", "r", "r", "r", "r"}));

    g::input.controllers[8] = savedKeyboard;
    g::save.buttonConfigs[0] = savedBindings;
}

TEST_F(PlayerInputTest, WritesTheBufferInKeypadNotation) {
    struct Case {
        const char* what;
        int facing;
        std::vector<std::string_view> inputs;
        int entries;
        std::string expected;
    };
    // Twenty held downs after a neutral frame: the down digit is written only on the frame the
    // hold begins, and each later frame of the hold writes 5.
    const std::vector<std::string_view> heldDown(20, "d");
    std::vector<std::string_view> downThenHeld = {""};
    downThenHeld.insert(downThenHeld.end(), heldDown.begin(), heldDown.end());
    const Case cases[] = {
        {"quarter circle forward", 1, {"", "d", "dr", "rA"}, 4, "5|2|3|6A|"},
        {"facing -1: Left is forward", -1, {"", "l"}, 1, "6|"},
        {"facing -1: Right is back", -1, {"", "r"}, 1, "4|"},
        {"diagonals", 1, {"", "ul", "", "ur", "", "dl"}, 5, "7|5|9|5|1|"},
        {"release writes neutral", 1, {"d", ""}, 1, "5|"},
        {"left and right cancel", 1, {"", "lr"}, 1, "5|"},
        {"up with left and right", 1, {"", "ulr"}, 1, "8|"},
        {"buttons in order", 1, {"", "BA", "PCB"}, 2, "5A+B|5B+C+P|"},
        {"held down writes one 2", 1, downThenHeld, 20, "2|" + repeat("5|", 19)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tail(fighter(c.inputs, c.facing).getInputBuffer(), c.entries), c.expected) << c.what;
    const std::string full = fighter({"A"}).getInputBuffer();
    // A single pushed input still gives 29 entries; the rest read as neutral.
    EXPECT_EQ(std::count(full.begin(), full.end(), '|'), 29) << full;
    EXPECT_EQ(fighter({"lr"}).getSOCD(0), Vector2(0, 0));
    EXPECT_EQ(fighter({"ud"}).getSOCD(0), Vector2(0, 0));
    // getSOCD returns the world direction: opposite directions cancel to 0, and down-left is (-1,
    // -1) with no mirroring by facing.
    EXPECT_EQ(fighter({"dl"}).getSOCD(0), Vector2(-1, -1)) << "world directions whatever the facing";
}

TEST_F(PlayerInputTest, LongestMatchingMotionWinsAndTiesGoToTheLowerSlot) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> motions;
        int expected;
    };
    // 26 neutral entries, then 2, 3 and 6A, so the buffer's last characters form a quarter-circle
    // forward with A.
    const std::string buffer = repeat("5|", 26) + "2|3|6A|";
    const Case cases[] = {
        {"236A above 6A", {{17, "6A"}, {18, "236A"}}, 18},
        {"236A below 6A", {{17, "236A"}, {18, "6A"}}, 17},
        {"equal lengths: lower slot", {{20, "6A"}, {19, "3A"}}, 19},
        {"no motion matches", {{17, "6B"}, {18, "22A"}}, -1},
        {"empty motion never matches", {{17, ""}}, -1},
        {"subsequence with skipped characters", {{17, "2A"}}, 17},
    };
    for (const Case& c : cases) {
        Player p;
        Player::Config custom = config;
        for (const auto& [slot, motion] : c.motions) {
            custom.moves[slot] = "sim_jab";
            custom.motions[slot] = motion;
        }
        // Clears the fixture's move in Custom00 when a case does not use that slot, so it cannot
        // take part in the search.
        if (c.motions.front().first != Move::Custom00) custom.moves[Move::Custom00].clear();
        p.setConfig(custom);
        EXPECT_EQ(p.searchBestMove(buffer), c.expected) << c.what;
    }
}

TEST_F(PlayerInputTest, AMotionAllowsNineFrameBoundariesBetweenCharacters) {
    Player p;
    Player::Config custom = config;
    custom.motions[Move::Custom00] = "2A";
    p.setConfig(custom);
    // The motion "2A" matches with A pushed 8 or 9 frames after the down press, but not 10 or 11.
    // Up to nine entry boundaries may fall between two characters of a motion.
    for (const int gap : {8, 9, 10, 11}) {
        std::vector<std::string_view> inputs = {"", "d"};
        for (int i = 1; i < gap; i++)
            inputs.push_back("");
        inputs.push_back("A");
        const Player withHistory = fighter(inputs);
        EXPECT_EQ(p.searchBestMove(withHistory.getInputBuffer()), gap <= 9 ? Move::Custom00 : -1)
            << "A " << gap << " frames after the down press";
    }
}

TEST_F(PlayerInputTest, AMoveMustBeStartableFromTheCurrentOne) {
    Animation& launcher = sim::registerAttack("sim_launcher", sim::jabBox(5));
    // With from empty and customFrom unset, no current move allows the launcher.
    launcher.from = {};
    Player::Config custom = config;
    custom.moves[Move::Custom00] = "sim_launcher";
    custom.motions[Move::Custom00] = "A";
    Player p;
    p.setConfig(custom);
    EXPECT_EQ(p.searchBestMove("5A|"), -1) << "neither from nor customFrom";
    launcher.customFrom = "sim_Stand";
    EXPECT_EQ(p.searchBestMove("5A|"), Move::Custom00) << "customFrom names the current animation";
    launcher.customFrom = "";
    launcher.from[MoveCategory::Stand] = true;
    EXPECT_EQ(p.searchBestMove("5A|"), Move::Custom00) << "from holds the current category";
    // Crouch is not in the launcher's allowed categories, so the same buffer no longer starts it.
    p.state.moveIndex = Move::Crouch;
    EXPECT_EQ(p.searchBestMove("5A|"), -1) << "from is per category";
}

TEST_F(PlayerInputTest, SetMoveInMoveAndDoneMove) {
    Player p;
    Player::Config custom = config;
    custom.moves[Move::Taunt].clear();
    p.setConfig(custom);

    p.state.moveFrame = 4;
    // Asking for the current slot again without looping keeps moveFrame. With looping, it restarts
    // only after doneMove, reached here at frame 10 of the fixture's Stand. A slot with no
    // animation is refused and changes nothing, and a different slot starts at 0.
    p.setMove(Move::Stand, false);
    EXPECT_EQ(p.state.moveFrame, 4) << "same slot, not looping";
    p.setMove(Move::Stand, true);
    EXPECT_EQ(p.state.moveFrame, 4) << "looping restarts only once played out";
    p.state.moveFrame = 10;
    EXPECT_TRUE(p.doneMove());
    p.setMove(Move::Stand, true);
    EXPECT_EQ(p.state.moveFrame, 0);
    EXPECT_FALSE(p.doneMove());
    p.state.moveFrame = 3;
    p.setMove(Move::Taunt, false);
    EXPECT_EQ(p.state.moveIndex, Move::Stand) << "a slot without animation cannot be entered";
    EXPECT_EQ(p.state.moveFrame, 3);
    p.setMove(Move::WalkForwards, false);
    EXPECT_EQ(p.state.moveFrame, 0) << "a new slot starts at frame 0";

    struct Case {
        int current;
        int asked;
        bool expected;
    };
    // inMove also counts a move's family: walking counts as Stand, a directed jump as Jump, any
    // custom slot as Custom00, and Crouch as itself. The reverse does not hold, and StandBlock
    // does not count as Stand.
    const Case cases[] = {
        {Move::WalkBackwards, Move::Stand, true}, {Move::WalkForwards, Move::WalkForwards, false},
        {Move::JumpForwards, Move::Jump, true},   {Move::JumpBackwards, Move::JumpBackwards, false},
        {Move::Custom24, Move::Custom00, true},   {Move::Custom00, Move::Custom01, false},
        {Move::Crouch, Move::Crouch, true},       {Move::StandBlock, Move::Stand, false},
    };
    for (const Case& c : cases) {
        p.state.moveIndex = c.current;
        EXPECT_EQ(p.inMove(c.asked), c.expected)
            << Move::String[c.current] << " in " << Move::String[c.asked];
    }
    // Taunt's animation was cleared above, so the move has no frames and reads as done at once.
    p.state.moveIndex = Move::Taunt;
    EXPECT_TRUE(p.doneMove()) << "a move without animation is done";
}
} // namespace
