#include "model/button.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// A private folder per test, so that bindings files never touch a player's save/.
class BindingsFile : public ::testing::Test {
protected:
    fs::path folder;
    fs::path file;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / (std::string("skirmora_bindings_") + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "input0.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
};

Button::Config seatZeroDefaults() {
    Button::Config config;
    config.index = 8;
    const int keys[] = {22, 18, 0, 3, 20, 9, 8, 14, 48};
    std::copy(std::begin(keys), std::end(keys), config.button);
    return config;
}

std::array<int, 10> fields(const Button::Config& config) {
    return {config.index,     config.button[0], config.button[1], config.button[2], config.button[3],
            config.button[4], config.button[5], config.button[6], config.button[7], config.button[8]};
}

TEST_F(BindingsFile, WritesCompactSortedJsonAndReadsItBack) {
    seatZeroDefaults().saveToFile(file);
    EXPECT_EQ(read(),
              R"({"A":20,"B":9,"C":8,"D":14,"Down":18,"Left":0,"Right":3,"Taunt":48,"Up":22,"index":8})");

    Button::Config loaded;
    ASSERT_TRUE(loaded.loadFromFile(file));
    EXPECT_EQ(fields(loaded), fields(seatZeroDefaults()));

    // Saving again replaces the file whole and leaves no temporary beside it.
    Button::Config joystick;
    joystick.index = 3;
    joystick.button[Button::Taunt] = 47;
    joystick.saveToFile(file);
    EXPECT_EQ(read(), R"({"A":0,"B":0,"C":0,"D":0,"Down":0,"Left":0,"Right":0,"Taunt":47,"Up":0,"index":3})");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(BindingsFile, LayersIntegerMembersOverWhatIsThere) {
    const struct {
        const char* text;
        int index;
        int up;
    } cases[] = {
        {R"({"Up": 5})", -1, 5},
        {R"({"index": "8", "Up": 7})", -1, 7},
        {R"({"index": 8.0})", -1, 0},
        {R"({"index": 8e0, "Up": true})", -1, 0},
        {R"({"index": null, "Up": [1]})", -1, 0},
        {R"({"index": 9, "unknown": 1})", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        Button::Config config;
        ASSERT_TRUE(config.loadFromFile(file));
        EXPECT_EQ(config.index, c.index);
        EXPECT_EQ(config.button[Button::Up], c.up);
        EXPECT_EQ(config.button[Button::Taunt], 0);
    }

    // A partial file keeps the defaults it does not name.
    write(R"({"A": 1})");
    Button::Config seat = seatZeroDefaults();
    ASSERT_TRUE(seat.loadFromFile(file));
    Button::Config expected = seatZeroDefaults();
    expected.button[Button::A] = 1;
    EXPECT_EQ(fields(seat), fields(expected));
}

TEST_F(BindingsFile, UnreadableFilesLeaveTheConfigUnchanged) {
    const char* damaged[] = {"", "{\"Up\": 5", "not json", "[1, 2, 3]", "42", "\"text\""};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        write(text);
        Button::Config config = seatZeroDefaults();
        EXPECT_FALSE(config.loadFromFile(file));
        EXPECT_EQ(fields(config), fields(seatZeroDefaults()));
    }
    Button::Config config = seatZeroDefaults();
    EXPECT_FALSE(config.loadFromFile(folder / "missing.json"));
    EXPECT_EQ(fields(config), fields(seatZeroDefaults()));

    // Writing into a folder that does not exist writes nothing and does not fail loudly.
    seatZeroDefaults().saveToFile(folder / "absent" / "input0.json");
    EXPECT_FALSE(fs::exists(folder / "absent"));
}

TEST(ButtonFlag, BitNIsLogicalButtonN) {
    Button::Flag taunt;
    taunt.Taunt = 1;
    EXPECT_EQ(taunt.toWord(), 256u);

    Button::Flag upA;
    upA.Up = 1;
    upA.A = 1;
    EXPECT_EQ(upA.toWord(), 17u);

    EXPECT_EQ(Button::Flag().toWord(), 0u);
    for (uint32_t word = 0; word < 512; ++word)
        ASSERT_EQ(Button::Flag::fromWord(word).toWord(), word);
    // Bits past the nine buttons never come back.
    EXPECT_EQ(Button::Flag::fromWord(0xFFFFFFFFu).toWord(), 511u);
    EXPECT_EQ(Button::Flag::fromWord(256).Taunt, 1u);
    EXPECT_TRUE(Button::Flag::fromWord(17) == upA);
}
// A seat that is given a device has every button bound at once, and on one keyboard no two seats
// share a key.
TEST(ButtonLayout, EverySeatGetsACompleteLayoutForItsDevice) {
    struct Case {
        int seat, slot;
        unsigned padButtons;
        std::array<int, 10> expected; // index, then up, down, left, right, A, B, C, D, taunt
    };
    const Case cases[] = {
        {0, 8, 0, {8, 22, 18, 0, 3, 20, 9, 8, 14, 48}},
        {1, 8, 0, {8, 73, 74, 71, 72, 79, 76, 80, 81, 58}},
        {2, 8, 0, {8, 19, 6, 5, 7, 25, 23, 2, 21, 1}},
        {3, 8, 0, {8, 64, 63, 66, 62, 33, 34, 35, 26, 56}},
        // Pads: stick-or-hat directions, faces left, bottom, top, right, start; any seat alike.
        {2, 3, 11, {3, 48, 49, 50, 51, 2, 0, 3, 1, 7}},
        {0, 0, 0, {0, 48, 49, 50, 51, 2, 0, 3, 1, 7}},
        // A pad without a start button puts taunt on its last button past the faces.
        {1, 5, 6, {5, 48, 49, 50, 51, 2, 0, 3, 1, 5}},
        {1, 5, 8, {5, 48, 49, 50, 51, 2, 0, 3, 1, 7}},
        // No device: no controller.
        {0, 9, 0, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, -1, 0, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 8, 0, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fields(Button::layoutFor(c.seat, c.slot, c.padButtons)), c.expected)
            << "seat " << c.seat << " slot " << c.slot;

    std::set<int> keys;
    for (int seat = 0; seat < 4; seat++)
        for (const int key : Button::layoutFor(seat, 8).button)
            EXPECT_TRUE(keys.insert(key).second) << "key " << key << " of seat " << seat << " is taken";
    // The seats' starting bindings: the first two on the keyboard, the others without a device.
    EXPECT_EQ(fields(Button::defaultConfig(0)), fields(Button::layoutFor(0, 8)));
    EXPECT_EQ(fields(Button::defaultConfig(1)), fields(Button::layoutFor(1, 8)));
    EXPECT_EQ(Button::defaultConfig(2).index, -1);
    EXPECT_EQ(Button::defaultConfig(3).index, -1);
}
} // namespace
