/*
 * Tests PlayerConfig, which holds a fighter's moves, motions, clothes and name, as written to and
 * read from compact JSON text and files, and the points price of its custom moves. Loading merges:
 * only keys of the right kind replace fields, and everything else keeps what was there. Texts
 * beyond the size, wardrobe or nesting limits are refused whole. File tests run inside a
 * StoreWorkDir through writeTextFile and readWholeFile. Price tests put animations of known
 * categories into g::save.animationCache for the length of each test.
 */
#include "model/player_config.h"

#include "platform/file_io.h"
#include "services/save.h"
#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

namespace {
// The text of a 42-string array, empty but for the given slots.
std::string stringArray(std::initializer_list<std::pair<int, const char*>> set = {}) {
    std::array<std::string, Move::Total> values;
    for (const auto& [slot, value] : set)
        values[slot] = value;
    // Values are quoted as they are, with no escaping, so callers pass only plain slot text.
    std::string text = "[";
    for (int i = 0; i < Move::Total; i++)
        text += (i ? ",\"" : "\"") + values[i] + "\"";
    return text + "]";
}

// A configuration that differs from the default everywhere a merge could touch.
PlayerConfig dressedFighter() {
    PlayerConfig config;
    config.clothes = {{"skin", 10, 20, 30}, {"hat", 1, 2, 3}};
    for (int i = 0; i < Move::Total; i++) {
        // Each slot gets a distinct name, so a merge that shifted array positions would also fail
        // the equality checks.
        config.moves[i] = "move" + std::to_string(i);
        config.motions[i] = "236A";
    }
    return config;
}

TEST(PlayerConfigTest, WritesCompactSortedText) {
    // Keys come out in alphabetical order with no spaces. Empty clothes and an empty name are left
    // out, while moves and motions are always written as full arrays with one entry per slot.
    EXPECT_EQ(PlayerConfig{}.saveToText(),
              "{\"motions\":" + stringArray() + ",\"moves\":" + stringArray() + "}");

    PlayerConfig config;
    // The non-ASCII bytes pass through unchanged, while the quote, backslash and tab are escaped.
    // The colours 300 and -1 are written as stored, because clamping happens only when reading.
    config.clothes = {{"h\xC3\xA9t \"1\"\\\t", 300, 0, -1}};
    config.moves[Move::Stand] = "Stand";
    config.motions[Move::Jump] = "8"; // stance slots keep a motion too
    config.motions[Move::Custom00] = "2A+B";
    EXPECT_EQ(config.saveToText(),
              "{\"clothes\":[{\"b\":-1,\"g\":0,\"name\":\"h\xC3\xA9t \\\"1\\\"\\\\\\t\",\"r\":300}],"
              "\"motions\":" +
                  stringArray({{Move::Jump, "8"}, {Move::Custom00, "2A+B"}}) +
                  ",\"moves\":" + stringArray({{Move::Stand, "Stand"}}) + "}");
}

TEST(PlayerConfigTest, TextRoundTripsIntoADefault) {
    PlayerConfig config = dressedFighter();
    // A tab and a newline in a cloth name must be escaped on writing and restored on reading.
    config.clothes.push_back({"tab\tand\nline", 255, 0, 128});
    config.moves[Move::Custom24] = "\xE6\x8B\xB3"; // non-ASCII names survive
    // Reading into a default-constructed config must reproduce every field of the source, so
    // nothing that is saved can be lost on the way back.
    PlayerConfig loaded;
    loaded.loadFromText(config.saveToText());
    EXPECT_EQ(loaded, config);
}

TEST(PlayerConfigTest, ANameIsAnOptionalKeyThatOlderTextsLackAndPeersCannotOverfill) {
    PlayerConfig named;
    named.name = "Ada";
    // The optional name key sorts after moves and appears only when the name is not empty.
    EXPECT_EQ(named.saveToText(),
              "{\"motions\":" + stringArray() + ",\"moves\":" + stringArray() + ",\"name\":\"Ada\"}");
    PlayerConfig loaded;
    ASSERT_TRUE(loaded.loadFromText(named.saveToText()));
    EXPECT_EQ(loaded.name, "Ada");

    struct Case {
        const char* what;
        std::string text;
        std::string name; // after loading into a fighter named "Old"
    };
    // Starting from "Old": a missing or non-string name keeps it, an empty string replaces it, and
    // a 100-character name is cut to its first 24.
    const Case cases[] = {
        {"no key keeps the name", "{}", "Old"},
        {"a name that is no string", "{\"name\":7}", "Old"},
        {"an empty name clears it", "{\"name\":\"\"}", ""},
        {"a long name is cut", "{\"name\":\"" + std::string(100, 'x') + "\"}", std::string(24, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerConfig config;
        config.name = "Old";
        ASSERT_TRUE(config.loadFromText(c.text));
        EXPECT_EQ(config.name, c.name);
    }

    PlayerConfig spaced;
    spaced.name = "  Mo \t";
    // getName trims spaces and tabs at both ends, so a name made only of whitespace reads as
    // empty.
    EXPECT_EQ(spaced.getName(), "Mo");
    spaced.name = "   ";
    EXPECT_EQ(spaced.getName(), "");
}

TEST(PlayerConfigTest, LoadingMergesOnlyWhatTheTextHoldsWithTheRightKinds) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(PlayerConfig&)> change; // what the text does to dressedFighter()
    };
    // The unchanged cases are malformed text, JSON with a comment, a top-level value that is not
    // an object, and members of the wrong kind; none of them touches dressedFighter.
    auto unchanged = [](PlayerConfig&) {};
    // Fifty strings, more than there are slots: only the first Move::Total are taken and the rest
    // are dropped.
    std::string fifty = "[";
    for (int i = 0; i < 50; i++)
        fifty += (i ? ",\"n" : "\"n") + std::to_string(i) + "\"";
    fifty += "]";
    // The default text's empty arrays overwrite every move and motion, but having no clothes key
    // it leaves the clothes alone. Array elements line up with slots: in the mixed-kinds case,
    // slots 1, 2 and 4 hold a number, null and an array, so they keep "236A", while the empty
    // string in slot 3 does replace it.
    const std::vector<Case> cases = {
        {"not json", "{\"moves\":[\"a\"]", unchanged},
        {"comment", "{/**/\"moves\":[\"a\"]}", unchanged},
        {"empty", "", unchanged},
        {"array", "[\"a\",\"b\"]", unchanged},
        {"string", "\"moves\"", unchanged},
        {"null", "null", unchanged},
        {"empty object", "{}", unchanged},
        {"wrong kinds", R"({"clothes":"skin","moves":{"0":"a"},"motions":7})", unchanged},
        {"default text keeps clothes", PlayerConfig{}.saveToText(),
         [](PlayerConfig& c) { c.moves = {}, c.motions = {}; }},
        {"three moves", R"({"moves":["a","b","c"]})",
         [](PlayerConfig& c) { c.moves[0] = "a", c.moves[1] = "b", c.moves[2] = "c"; }},
        {"fifty moves", "{\"moves\":" + fifty + "}",
         [](PlayerConfig& c) {
             for (int i = 0; i < Move::Total; i++)
                 c.moves[i] = "n" + std::to_string(i);
         }},
        {"mixed kinds in motions", R"({"motions":["6A",5,null,"",["x"]]})",
         [](PlayerConfig& c) { c.motions[0] = "6A", c.motions[3] = ""; }},
        {"no clothes", R"({"clothes":[]})", [](PlayerConfig& c) { c.clothes.clear(); }},
        {"colour without a name is not read", R"({"clothes":[{"r":10}]})",
         [](PlayerConfig& c) { c.clothes = {PlayerConfig::Cloth{}}; }},
        {"cloth kinds",
         R"({"clothes":[{"name":"hat","r":300,"g":1.0,"b":"7"},5,"x",{"name":5,"r":1},{"b":2,"name":"cap"}]})",
         [](PlayerConfig& c) {
             // Only object entries are kept, so 5 and "x" are dropped. The object whose name is a
             // number becomes a default Cloth with nothing read from it. A colour channel that is
             // missing or not an integer, such as 1.0 or "7", reads as 128. The red of 300 clamps
             // to 255.
             c.clothes = {{"hat", 255, 128, 128}, {}, {"cap", 128, 128, 2}};
         }},
    };
    // Each case compares the merge result with dressedFighter after the expected change, so any
    // field the text should not touch must come through as it was; the return value is not checked
    // here.
    for (const Case& c : cases) {
        PlayerConfig config = dressedFighter();
        PlayerConfig expected = dressedFighter();
        c.change(expected);
        config.loadFromText(c.text);
        EXPECT_EQ(config, expected) << c.name;
    }
}

// The lobby carries this text between players: a text or a wardrobe beyond the limits is
// refused whole and leaves the configuration as it was.
TEST(PlayerConfigTest, RefusesTextsBeyondTheLimits) {
    const auto wearing = [](size_t pieces) {
        std::string list;
        for (size_t k = 0; k < pieces; ++k)
            list += std::string(k ? "," : "") + R"({"name":"hat","r":1})";
        // Each piece, {"name":"hat","r":1}, is 20 bytes, so 1500000 / 20 pieces make a text far
        // beyond MaxTextSize.
        return R"({"clothes":[)" + list + R"(],"moves":["Stand"]})";
    };
    struct Case {
        std::string text;
        bool taken;
    };
    // The wrapper {"moves":[" "]} adds 14 bytes. MaxTextSize - 14 x's therefore give a text of
    // exactly MaxTextSize, which is taken, and one more x makes it MaxTextSize + 1, which is
    // refused. The same pattern applies to MaxClothes and MaxClothes + 1 pieces.
    const Case cases[] = {
        {wearing(PlayerConfig::MaxClothes), true},
        {wearing(PlayerConfig::MaxClothes + 1), false},
        {wearing(1500000 / 20), false},
        {R"({"moves":[")" + std::string(PlayerConfig::MaxTextSize - 14, 'x') + R"("]})", true},
        {R"({"moves":[")" + std::string(PlayerConfig::MaxTextSize - 13, 'x') + R"("]})", false},
    };
    for (const Case& c : cases) {
        PlayerConfig config;
        EXPECT_EQ(config.loadFromText(c.text), c.taken) << c.text.size();
        // A refused text must leave the default untouched, and an accepted one must change it.
        EXPECT_EQ(config == PlayerConfig{}, !c.taken) << c.text.size();
    }

    StoreWorkDir workDir;
    // Loading from a file applies the same limits and also fills the problem string. In big.json
    // only whitespace padding breaks the size limit, yet the whole file is still refused.
    writeTextFile("many.json", wearing(PlayerConfig::MaxClothes + 1));
    writeTextFile("big.json", std::string(PlayerConfig::MaxTextSize + 1, ' ') + "{}");
    for (const char* file : {"many.json", "big.json"}) {
        PlayerConfig config;
        std::string problem;
        EXPECT_FALSE(config.loadFromFile(file, &problem)) << file;
        EXPECT_FALSE(problem.empty()) << file;
        EXPECT_EQ(config, PlayerConfig{}) << file;
    }
}

TEST(PlayerConfigTest, FilesAreReplacedWholeAndReadBack) {
    StoreWorkDir workDir;
    const PlayerConfig config = dressedFighter();
    // The older file is longer than the new text, so the exact equality below shows that no
    // leftover tail of it survives the save.
    writeTextFile("fighter.json", "an older and much longer fighter file that must not leave a tail behind");
    config.saveToFile("fighter.json");
    EXPECT_EQ(readWholeFile("fighter.json", FileLimit::Settings), config.saveToText());
    EXPECT_FALSE(std::filesystem::exists("fighter.json.tmp"));

    PlayerConfig loaded;
    loaded.loadFromFile("fighter.json");
    EXPECT_EQ(loaded, config);

    // Unreadable or missing files change nothing; a missing directory writes nothing.
    loaded.loadFromFile("missing.json");
    writeTextFile("broken.json", "{\"moves\":[\"x\"");
    loaded.loadFromFile("broken.json");
    EXPECT_EQ(loaded, config);
    // Saving into a directory that does not exist must not create that directory.
    config.saveToFile("nowhere/fighter.json");
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// Animations of known categories placed in the global store for the price look-ups.
class PointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // There is one animation per category, all with names starting "pt"; TearDown erases these
        // names from the shared cache again.
        const std::pair<const char*, int> entries[] = {
            {"ptNormal", MoveCategory::Normal},
            {"ptCommandNormal", MoveCategory::CommandNormal},
            {"ptSpecial", MoveCategory::Special},
            {"ptSuper", MoveCategory::Super},
            {"ptGrab", MoveCategory::Grab},
            {"ptAirNormal", MoveCategory::AirNormal},
            {"ptAirCommandNormal", MoveCategory::AirCommandNormal},
            {"ptAirSpecial", MoveCategory::AirSpecial},
            {"ptAirSuper", MoveCategory::AirSuper},
            {"ptAirGrab", MoveCategory::AirGrab},
            {"ptStand", MoveCategory::Stand},
        };
        for (const auto& [name, category] : entries) {
            auto animation = std::make_unique<Animation>();
            animation->name = name;
            animation->category = category;
            g::save.animationCache[name] = std::move(animation);
            names.push_back(name);
        }
    }
    void TearDown() override {
        for (const std::string& name : names)
            g::save.animationCache.erase(name);
    }

    // Priced with a motion of `motionLength` directions the player must all enter (down,
    // forward, down, ...).
    static int priceOf(const std::string& move, size_t motionLength, int slot = Move::Custom00) {
        PlayerConfig config;
        config.moves[slot] = move;
        for (size_t i = 0; i < motionLength; i++)
            config.motions[slot] += "26"[i % 2];
        return config.calculatePoints(g::save.animationSource);
    }
    static int priceOfMotion(const std::string& move, const std::string& motion) {
        PlayerConfig config;
        config.moves[Move::Custom00] = move;
        config.motions[Move::Custom00] = motion;
        return config.calculatePoints(g::save.animationSource);
    }

    std::vector<std::string> names;
};

TEST_F(PointsTest, CostFallsWithEveryFourCharactersOfMotion) {
    struct Band {
        size_t shortest, longest;
        int cost[4]; // by base cost 1 to 4
    };
    // Within each band, cost is indexed by base cost. A Special, base 3, costs 3 for efforts 0 to
    // 3, 2 for 4 to 7, 1 for 8 to 23 and 0 from 24. A Super, base 4, still costs 1 through 31.
    const Band bands[] = {{0, 3, {1, 2, 3, 4}},   {4, 7, {1, 1, 2, 2}},   {8, 15, {0, 1, 1, 1}},
                          {16, 23, {0, 0, 1, 1}}, {24, 31, {0, 0, 0, 1}}, {32, 40, {0, 0, 0, 0}}};
    // Base 1 covers normals and grabs, ground and air alike, base 2 command normals, base 3
    // specials and base 4 supers.
    const std::vector<std::string> byBase[4] = {{"ptNormal", "ptGrab", "ptAirNormal", "ptAirGrab"},
                                                {"ptCommandNormal", "ptAirCommandNormal"},
                                                {"ptSpecial", "ptAirSpecial"},
                                                {"ptSuper", "ptAirSuper"}};
    for (const Band& band : bands)
        for (size_t length = band.shortest; length <= band.longest; length++)
            for (int base = 0; base < 4; base++)
                for (const std::string& move : byBase[base])
                    EXPECT_EQ(priceOf(move, length), band.cost[base]) << move << " length " << length;
}

TEST_F(PointsTest, OnlyKnownAttacksInCustomSlotsCost) {
    // A stance category, an unknown name and an empty name all cost nothing. A super costs
    // something only in a custom slot, and Custom24 counts as one.
    EXPECT_EQ(priceOf("ptStand", 0), 0);
    EXPECT_EQ(priceOf("unknown", 0), 0);
    EXPECT_EQ(priceOf("", 0), 0);
    EXPECT_EQ(priceOf("ptSuper", 0, Move::Stand), 0);
    EXPECT_EQ(priceOf("ptSuper", 0, Move::Taunt), 0);
    EXPECT_EQ(priceOf("ptSuper", 0, Move::Custom24), 4);

    PlayerConfig config;
    // The same animation twice costs twice; every custom slot counts.
    config.moves[Move::Custom00] = config.moves[Move::Custom24] = "ptSpecial";
    config.motions[Move::Custom00] = "236A";
    config.motions[Move::Custom24] = "2A";
    config.moves[Move::Custom10] = "ptNormal";
    config.motions[Move::Custom10] = "236236236A";
    config.moves[Move::Custom11] = "ptAirSuper";
    EXPECT_EQ(config.calculatePoints(g::save.animationSource), 2 + 3 + 0 + 4);
}
// Standing still writes a neutral digit and a bar every frame, holding a direction writes it once and
// a press writes every held button with it: a motion is priced by what the player must do, so
// padding buys nothing.
TEST_F(PointsTest, PaddingAMotionDoesNotCheapenTheMove) {
    struct Case {
        const char* motion;
        int effort;
    };
    // A direction counts only when it differs from the last direction counted, and 5 and | count
    // nothing, so "2525...A" is 2. Letters in rising A, B, C, D, P order, with or without +, form
    // one press, as in "ABCDP" or "A+B". "BA" and "AAAA" start a new press at each letter.
    // Lowercase letters and other characters count nothing.
    const Case cases[] = {
        {"", 0},
        {"A", 1},
        {"236A", 4},
        {"236236C", 7},
        {"41236D", 6},
        {"63214C", 6},
        {"A+B", 1},
        {"BA", 2},
        {"2A+B+C+D+P", 2},
        {"5555555555555555555555555555555555555A", 1},
        {"2|||||||||||||||||||||||||||||||||||A", 2},
        {"2222222222222222222222222222222222236A", 4},
        {"2525252525252525252525252525252525A", 2},
        {"26262626", 8},
        {"6A6B", 4},
        {"AAAA", 4},
        {"ABCDPABCDPABCDPABCDPABCDPABCDPABCDPABCDP", 8},
        {"2A+B2A+B2A+B", 6},
        {"A|A5A", 3},
        {"xyz?!+|", 0},
        {"a", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerConfig::motionEffort(c.motion), c.effort) << c.motion;

    // A super padded to 37 characters cost nothing; now it costs what its real motion does.
    EXPECT_EQ(priceOfMotion("ptSuper", "236236C"), 2);
    // The trailing 5s add no effort, so the super stays at effort 7 and still costs 2.
    EXPECT_EQ(priceOfMotion("ptSuper", "236236C" + std::string(30, '5')), 2);
    // 36 neutral characters then C give effort 1, so the super costs its full 4.
    EXPECT_EQ(priceOfMotion("ptSuper", std::string(36, '5') + "C"), 4);
    EXPECT_EQ(priceOfMotion("ptSuper", std::string(36, '|') + "C"), 4);
    // The run of 2s counts once, leaving effort 4, which puts this Special at 2.
    EXPECT_EQ(priceOfMotion("ptSpecial", std::string(30, '2') + "36A"), 2);
    EXPECT_EQ(priceOfMotion("ptNormal", "5555555A"), 1);
    // A press writes every held button with it: forty letters that eight presses with all five
    // buttons held enter priced the super at nothing; what they cost is eight presses.
    std::string fiveHeld;
    for (int i = 0; i < 8; i++)
        fiveHeld += "ABCDP";
    // Eight ABCDP groups make effort 8, which puts the super in the 8-to-15 band at 1.
    EXPECT_EQ(priceOfMotion("ptSuper", fiveHeld), 1);
    EXPECT_EQ(priceOfMotion("ptSuper", "A+B+C+D+P"), 4);
}
} // namespace

// Colours are clamped when read, and a refusal or a clamp is named for whoever reports it.
TEST(PlayerConfigTest, ColoursAreClampedAndEveryRefusalSaysWhy) {
    struct Case {
        const char* name;
        std::string text;
        bool taken;
        std::string problem; // a part of it
        int32_t r = 0, g = 0, b = 0;
    };
    // The text nests an object, the moves array and 100 more arrays, far beyond the limit of 8.
    const std::string deep = R"({"moves":[)" + std::string(100, '[') + std::string(100, ']') + "]}";
    // In the beyond-64-bits case, r above the unsigned 64-bit maximum reads as 255, g at the
    // signed 64-bit minimum reads as 0, and b at 2^32 reads as 255. Clamping still accepts the
    // text but reports it as a problem.
    const Case cases[] = {
        {"in range", R"({"clothes":[{"name":"hat","r":0,"g":128,"b":255}]})", true, "", 0, 128, 255},
        {"over", R"({"clothes":[{"name":"hat","r":300,"g":256,"b":255}]})", true, "outside 0 to 255", 255,
         255, 255},
        {"under", R"({"clothes":[{"name":"hat","r":-1,"g":-300,"b":0}]})", true, "outside 0 to 255", 0, 0, 0},
        {"beyond 64 bits",
         R"({"clothes":[{"name":"hat","r":18446744073709551615,"g":-9223372036854775808,"b":4294967296}]})",
         true, "outside 0 to 255", 255, 0, 255},
        {"not JSON", "{", false, "not a fighter"},
        {"too deep", deep, false, "nests deeper than 8"},
        {"too long", std::string(PlayerConfig::MaxTextSize + 1, ' '), false, "longer than 16384 bytes"},
    };
    for (const Case& c : cases) {
        PlayerConfig config;
        // Starting from "stale" shows that a clean load sets the problem to empty instead of
        // leaving it as it was.
        std::string problem = "stale";
        EXPECT_EQ(config.loadFromText(c.text, &problem), c.taken) << c.name;
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
        // A refused text loads no clothes, so there are no colours to compare.
        if (!c.taken) continue;
        ASSERT_EQ(config.clothes.size(), 1u) << c.name;
        EXPECT_EQ(config.clothes[0].r, c.r) << c.name;
        EXPECT_EQ(config.clothes[0].g, c.g) << c.name;
        EXPECT_EQ(config.clothes[0].b, c.b) << c.name;
    }
}
