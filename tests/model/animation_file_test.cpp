/*
 * Runs Animation's JSON saving and loading against real files in a fresh temporary folder per
 * test. The fixture's write() stores text with writeFileAtomically, and load() puts it in
 * Move.json and calls loadFromFile, so every loaded animation is named "Move". sampleKeyFrame
 * fills every keyframe field with values that are awkward to write, and the golden and round-trip
 * tests share it. The loading tests separate two outcomes: values of the wrong kind that fall back
 * to defaults while the file still loads, and damaged or oversized documents that make
 * loadFromFile return false and clear the keyframes.
 */
#include "model/animation.h"

#include "model/same_bits.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {
// Each test writes into a folder of its own.
class AnimationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests never share files, and it sits
        // under gtest's TempDir.
        dir = fs::path(::testing::TempDir()) /
              ("animation_file_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clearing first removes whatever an earlier, interrupted run left, so each test starts
        // from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        // A failed write is recorded as a test failure, but the path is still returned, so the
        // caller goes on to load whatever is on disk.
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }

    // Loads `text` from Move.json into `animation`.
    bool load(const std::string& text, Animation& animation) {
        // The file stem becomes the animation's name, which is why the loop in
        // ReadsOnlyValuesOfTheExactKind expects "Move".
        return animation.loadFromFile(write("Move.json", text));
    }

    fs::path dir;
};

// Every value is chosen to stress the writer: a quote and a two-byte UTF-8 character in the sound,
// floats with no short decimal form (0.1f, 0.3f, 1e-7f, -1e30f), a negative block stun, and a
// knockdown flag.
Frame sampleKeyFrame() {
    Frame frame;
    frame.duration = 2;
    frame.cancel = true;
    frame.sound = "sw\"ing \xC3\xA9";
    frame.impulse = {1.5f, 1e-7f};
    frame.skeleton.joints[0] = {0.1f, 70.5f};
    HitBox hit;
    hit.x = 10;
    hit.y = 60;
    hit.w = 20;
    hit.h = 0.3f;
    hit.damage = 7;
    hit.hitStun = 12;
    hit.blockStun = -3;
    hit.knockdown = true;
    hit.force = {2.5f, -1e30f};
    frame.hitBoxes = {hit};
    frame.hurtBoxes = {HurtBox{-5, 70, 10, 70, 1}};
    return frame;
}

// Every from-flag in the alphabetical order the writer uses, with only fromStand true because both
// saving tests set just that flag.
const std::string FromKeys =
    R"("fromAirCommandNormal":false,"fromAirGrab":false,"fromAirNormal":false,"fromAirSpecial":false,)"
    R"("fromAirSuper":false,"fromCommandNormal":false,"fromCrouch":false,"fromCrouchBlock":false,)"
    R"("fromCrouchCombo":false,"fromGetUp":false,"fromGrab":false,"fromJump":false,"fromJumpBackwards":false,)"
    R"("fromJumpCombo":false,"fromJumpForwards":false,"fromKnockDown":false,"fromNormal":false,)"
    R"("fromSpecial":false,"fromStand":true,"fromStandBlock":false,"fromStandCombo":false,"fromSuper":false,)"
    R"("fromTagIn":false,"fromTagOut":false,"fromTaunt":false,"fromWalkBackwards":false,"fromWalkForwards":false,)";

// Joints 1 to 18 of the default pose.
const std::string DefaultJointsAfterHead =
    R"({"x":0.0,"y":60.0},{"x":0.0,"y":30.0},{"x":10.0,"y":60.0},{"x":-10.0,"y":60.0},{"x":20.0,"y":55.0},)"
    R"({"x":-20.0,"y":55.0},{"x":8.0,"y":45.0},{"x":-8.0,"y":45.0},{"x":15.0,"y":30.0},{"x":-15.0,"y":30.0},)"
    R"({"x":17.0,"y":15.0},{"x":-17.0,"y":15.0},{"x":15.0,"y":0.0},{"x":-15.0,"y":0.0},{"x":20.0,"y":0.0},)"
    R"({"x":-20.0,"y":0.0},{"x":13.0,"y":45.0},{"x":-13.0,"y":45.0})";

std::string readBack(const fs::path& path) {
    // A read that fails gives "<missing>", so a file that was not written shows up as a plain
    // mismatch.
    return readWholeFile(path, FileLimit::Move).value_or("<missing>");
}
} // namespace

TEST_F(AnimationFileTest, WritesCompactSortedJson) {
    Animation animation;
    animation.category = MoveCategory::Special;
    animation.from[MoveCategory::Stand] = true;
    animation.customFrom = "Jab";
    animation.keyFrames = {sampleKeyFrame(), Frame{}};
    animation.keyFrames[1].duration = 5;
    animation.keyFrames[1].impulse = {0.0f, -0.0f};
    animation.keyFrames[1].skeleton.order = {5, 4, 3, 2, 1, 0};
    animation.saveToFile(dir / "Golden.json");

    // Output is compact with sorted keys, and the animation's name is not written. Each float is
    // printed as its exact double value, so 0.3f becomes 0.30000001192092896 and -1e30f becomes
    // -1.0000000150474662e+30. Whole floats keep ".0", -0.0 keeps its sign, and the first keyframe
    // shows the default order [0,2,4,5,1,3].
    const std::string expected =
        R"({"category":"Special","customFrom":"Jab",)" + FromKeys +
        R"("keyFrames":[{"cancel":true,"duration":2,"hitBoxes":[{"blockStun":-3,"damage":7,)"
        R"("force":{"x":2.5,"y":-1.0000000150474662e+30},"h":0.30000001192092896,"hitStun":12,"knockdown":true,)"
        R"("w":20.0,"x":10.0,"y":60.0}],"hurtBoxes":[{"armour":1,"h":70.0,"w":10.0,"x":-5.0,"y":70.0}],)"
        R"("impulse":{"x":1.5,"y":1.0000000116860974e-07},"joints":[{"x":0.10000000149011612,"y":70.5},)" +
        DefaultJointsAfterHead + R"(],"order":[0,2,4,5,1,3],"sound":"sw\"ing )" + "\xC3\xA9" + R"("},)" +
        R"({"cancel":false,"duration":5,"hitBoxes":[],"hurtBoxes":[],"impulse":{"x":0.0,"y":-0.0},)"
        R"("joints":[{"x":0.0,"y":70.0},)" +
        DefaultJointsAfterHead + R"(],"order":[5,4,3,2,1,0],"sound":""}]})";
    EXPECT_EQ(readBack(dir / "Golden.json"), expected);
    // The atomic write leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(dir / "Golden.json.tmp"));

    Animation empty;
    empty.from[MoveCategory::Stand] = true;
    empty.saveToFile(dir / "Empty.json");
    // An animation with nothing set still writes every key, with category "Normal" and an empty
    // keyframe list.
    EXPECT_EQ(readBack(dir / "Empty.json"),
              R"({"category":"Normal","customFrom":"",)" + FromKeys + R"("keyFrames":[]})");
}

TEST_F(AnimationFileTest, RoundTripKeepsEveryFieldBitForBit) {
    Animation animation;
    // The name is never saved; the loaded name comes from the file stem instead.
    animation.name = "ignored";
    animation.category = MoveCategory::AirGrab;
    animation.from[0] = animation.from[17] = animation.from[26] = true;
    animation.customFrom = "Sweep \xE2\x86\x92 Rise";
    animation.keyFrames = {sampleKeyFrame(), sampleKeyFrame(), Frame{}};
    Frame& odd = animation.keyFrames[1];
    odd.duration = -4;
    odd.sound = "";
    odd.impulse = {-0.0f, std::numeric_limits<float>::denorm_min()};
    // The order slots accept any int32, including negatives and the minimum, and these must
    // survive the trip unchanged.
    odd.skeleton.order = {7, -1, 4, 5, 1, std::numeric_limits<int32_t>::min()};
    odd.skeleton.rotateJoint(1, 0.37f);
    odd.skeleton.joints[18] = {std::numeric_limits<float>::max(), std::nextafter(1.0f, 2.0f)};
    odd.hitBoxes.push_back(odd.hitBoxes[0]);
    odd.hitBoxes[1].damage = std::numeric_limits<int32_t>::max();
    odd.hitBoxes[1].force = {std::numeric_limits<float>::lowest(), 1.0f / 3.0f};
    odd.hurtBoxes.push_back(HurtBox{0.7f, -0.2f, 1e-20f, 3e20f, -9});

    // "a.b.json" checks that only the last extension is stripped from the name.
    for (const char* file : {"Uppercut.json", "a.b.json"}) {
        animation.saveToFile(dir / file);
        Animation loaded;
        ASSERT_TRUE(loaded.loadFromFile(dir / file)) << file;
        EXPECT_EQ(loaded.name, fs::path(file).stem().string());
        EXPECT_EQ(loaded.category, animation.category);
        EXPECT_EQ(loaded.from, animation.from);
        EXPECT_EQ(loaded.customFrom, animation.customFrom);
        ASSERT_EQ(loaded.getKeyFrameCount(), animation.getKeyFrameCount());
        for (int k = 0; k < loaded.getKeyFrameCount(); ++k)
            EXPECT_TRUE(sameFrame(loaded.keyFrames[k], animation.keyFrames[k])) << file << " keyframe " << k;
    }
    Animation named;
    // Only the name matters here, so the return value is not checked.
    named.loadFromFile(dir / "a.b.json");
    EXPECT_EQ(named.name, "a.b");
}

// Each document holds one keyframe or one top-level field; `check` says what must have been read.
TEST_F(AnimationFileTest, ReadsOnlyValuesOfTheExactKind) {
    // The default pose, used to check that joints a document leaves out keep their default values.
    const Skeleton pose;
    const struct {
        const char* text;
        std::function<bool(const Animation&)> check;
    } cases[] = {
        {R"({})",
         [](const Animation& a) { return a.category == 17 && a.keyFrames.empty() && a.customFrom.empty(); }},
        {R"({"category":"AirGrab"})", [](const Animation& a) { return a.category == 26; }},
        {R"({"category":"special"})", [](const Animation& a) { return a.category == 17; }},
        {R"({"category":"Total"})", [](const Animation& a) { return a.category == 17; }},
        {R"({"category":19})", [](const Animation& a) { return a.category == 17; }},
        {R"({"fromStand":true,"fromCrouch":1,"customFrom":5})",
         [](const Animation& a) { return a.from[1] && !a.from[0] && a.customFrom.empty(); }},
        {R"({"keyFrames":[{}]})", [&](const Animation& a) { return sameFrame(a.keyFrames.at(0), Frame{}); }},
        {R"({"keyFrames":[{"duration":2}]})",
         [](const Animation& a) { return a.keyFrames.at(0).duration == 2; }},
        {R"({"keyFrames":[{"duration":2.0}]})",
         [](const Animation& a) { return a.keyFrames.at(0).duration == 1; }},
        {R"({"keyFrames":[{"duration":-2147483648}]})",
         [](const Animation& a) {
             // The smallest int32 is a valid duration.
             return a.keyFrames.at(0).duration == std::numeric_limits<int32_t>::min();
         }},
        {R"({"keyFrames":[{"cancel":1,"sound":true}]})",
         [](const Animation& a) { return !a.keyFrames.at(0).cancel && a.keyFrames.at(0).sound.empty(); }},
        {R"({"keyFrames":[{"joints":[{"x":5,"y":5.0},{"x":1e1}]}]})",
         [&](const Animation& a) {
             const Skeleton& s = a.keyFrames.at(0).skeleton;
             // The first joint keeps its default x of 0 and takes y 5.0. The second takes x 10
             // from 1e1 and keeps its default y of 60.
             return s.joints[0] == Vector2{0, 5} && s.joints[1] == Vector2{10, 60};
         }},
        {R"({"keyFrames":[{"impulse":{"x":5,"y":-2.5E0}}]})",
         [](const Animation& a) {
             return a.keyFrames.at(0).impulse == Vector2{0, -2.5f};
         }},
        {R"({"keyFrames":[{"joints":[{"x":1.0},{"x":2.0},{"x":3.0}]}]})",
         [&](const Animation& a) {
             const Skeleton& s = a.keyFrames.at(0).skeleton;
             for (int j = 3; j < Skeleton::JointCount; ++j)
                 if (!(s.joints[j] == pose.joints[j])) return false;
             return s.joints[0].x == 1 && s.joints[1].x == 2 && s.joints[2] == Vector2{3, 30};
         }},
        {R"({"keyFrames":[{"order":[3,"x",9.0,-7,2,1,0,0]}]})",
         [](const Animation& a) {
             // Traced against the default order {0,2,4,5,1,3}: 3 fills slot 0, "x" and 9.0 are
             // skipped so slots 1 and 2 keep 2 and 4, -7, 2 and 1 fill slots 3 to 5, and the two
             // trailing zeros are ignored.
             return a.keyFrames.at(0).skeleton.order == std::array<int32_t, 6>{3, 2, 4, -7, 2, 1};
         }},
        {R"({"keyFrames":[{"order":[5]}]})",
         [](const Animation& a) {
             // A short list replaces only the leading slots, and a duplicate value is accepted as
             // it stands.
             return a.keyFrames.at(0).skeleton.order == std::array<int32_t, 6>{5, 2, 4, 5, 1, 3};
         }},
        {R"({"keyFrames":[{"hitBoxes":[{"damage":4,"hitStun":4.0,"knockdown":"yes","w":3,"h":3.0,"force":{"x":1.0}}]}]})",
         [](const Animation& a) {
             const HitBox& box = a.keyFrames.at(0).hitBoxes.at(0);
             // Stun and width were given in the wrong number kind, so they stay 0, and the string
             // "yes" is not a bool. A force with only x keeps y at 0.
             return box.damage == 4 && box.hitStun == 0 && !box.knockdown && box.w == 0 && box.h == 3 &&
                    box.force == Vector2{1, 0};
         }},
        {R"({"keyFrames":[{"hurtBoxes":[{"armour":2,"x":1},{"armour":2.0,"x":1.0}]}]})",
         [](const Animation& a) {
             const auto& boxes = a.keyFrames.at(0).hurtBoxes;
             // The same keys with the opposite number kind are read crosswise: an integer armour
             // but a float x.
             return boxes.size() == 2 && boxes[0].armour == 2 && boxes[0].x == 0 && boxes[1].armour == 0 &&
                    boxes[1].x == 1;
         }},
        {R"({"extra":{"deep":[1,{"x":"y"}]},"keyFrames":[{"mystery":[]},{"duration":3}]})",
         [](const Animation& a) { return a.keyFrames.size() == 2 && a.keyFrames[1].duration == 3; }},
    };
    // Keys the reader does not know are skipped, both at the top level and inside a keyframe,
    // however deeply they nest.
    for (const auto& c : cases) {
        Animation animation;
        ASSERT_TRUE(load(c.text, animation)) << c.text;
        EXPECT_EQ(animation.name, "Move");
        EXPECT_TRUE(c.check(animation)) << c.text;
    }
}

TEST_F(AnimationFileTest, ExtraJointsAreIgnored) {
    std::string joints;
    // 25 joints are written, and the loop checks only the first JointCount. Each x is k plus 0.5,
    // which a float holds exactly.
    for (int k = 0; k < 25; ++k)
        joints += std::string(k ? "," : "") + R"({"x":)" + std::to_string(k) + R"(.5,"y":1.0})";
    Animation animation;
    ASSERT_TRUE(load(R"({"keyFrames":[{"joints":[)" + joints + "]}]}", animation));
    const Skeleton& skeleton = animation.keyFrames.at(0).skeleton;
    for (int j = 0; j < Skeleton::JointCount; ++j)
        EXPECT_EQ(skeleton.joints[j], (Vector2{j + 0.5f, 1.0f}));
}

// Damaged documents fail like a file that does not parse: only the keyframes are lost.
TEST_F(AnimationFileTest, RejectsBrokenDocuments) {
    // Unlike a scalar of the wrong kind, a container of the wrong shape fails the whole document:
    // keyFrames, joints, impulse, order or box lists that are not the expected array or object.
    // Text that is not strict JSON also fails, such as a comment, a trailing comma or an invalid
    // UTF-8 byte. So does any integer literal outside the int32 range, even under an unknown key
    // or in a float field.
    const char* broken[] = {
        "",
        "{",
        R"({"keyFrames":[]} // note)",
        R"({"keyFrames":[],})",
        "[1,2]",
        "5",
        "null",
        "{\"customFrom\":\"\xFF\"}",
        R"({"keyFrames":{}})",
        R"({"keyFrames":null})",
        R"({"keyFrames":[5]})",
        R"({"keyFrames":[[]]})",
        R"({"keyFrames":[{},"frame"]})",
        R"({"keyFrames":[{"joints":{}}]})",
        R"({"keyFrames":[{"joints":[5]}]})",
        R"({"keyFrames":[{"joints":[[1.0,2.0]]}]})",
        R"({"keyFrames":[{"impulse":[1.0,2.0]}]})",
        R"({"keyFrames":[{"impulse":5}]})",
        R"({"keyFrames":[{"order":{"0":1}}]})",
        R"({"keyFrames":[{"hitBoxes":{}}]})",
        R"({"keyFrames":[{"hitBoxes":[1]}]})",
        R"({"keyFrames":[{"hitBoxes":[{"force":[1.0]}]}]})",
        R"({"keyFrames":[{"hurtBoxes":[null]}]})",
        R"({"keyFrames":[{"duration":2147483648}]})",
        R"({"keyFrames":[{"duration":-2147483649}]})",
        R"({"keyFrames":[{"duration":1000000000000000000000000000000}]})",
        R"({"keyFrames":[{"hitBoxes":[{"damage":18446744073709551615}]}]})",
        R"({"keyFrames":[{"hitBoxes":[{"x":-99999999999999999999999999}]}]})",
        R"({"unknown":4294967296})",
    };
    for (const char* text : broken) {
        // The animation is filled first so that the assertions can show which fields a failed load
        // keeps.
        Animation animation;
        animation.name = "Kept";
        animation.category = MoveCategory::Super;
        animation.customFrom = "Jab";
        animation.from[3] = true;
        animation.keyFrames = {sampleKeyFrame()};
        EXPECT_FALSE(load(text, animation)) << text;
        EXPECT_EQ(animation.name, "Kept") << text;
        EXPECT_EQ(animation.category, MoveCategory::Super) << text;
        EXPECT_EQ(animation.customFrom, "Jab") << text;
        EXPECT_TRUE(animation.from[3]) << text;
        EXPECT_TRUE(animation.keyFrames.empty()) << text;
    }
    Animation missing;
    missing.keyFrames = {Frame{}};
    // A missing file and a path that is a folder both fail, and the first also clears the
    // keyframes.
    EXPECT_FALSE(missing.loadFromFile(dir / "absent.json"));
    EXPECT_TRUE(missing.keyFrames.empty());
    EXPECT_FALSE(missing.loadFromFile(dir));
}

// Every keyframe's boxes are tested on every step: lists longer than any real move has refuse
// the whole file, and the reason says so.
TEST_F(AnimationFileTest, RefusesMovesBeyondTheLimits) {
    const auto frames = [](size_t count, const std::string& frame) {
        std::string list;
        for (size_t k = 0; k < count; ++k)
            list += (k ? "," : "") + frame;
        // Joins `count` copies of one keyframe text into a top-level keyFrames list.
        return R"({"keyFrames":[)" + list + "]}";
    };
    const auto boxes = [](const char* key, size_t count) {
        std::string list;
        for (size_t k = 0; k < count; ++k)
            list += k ? ",{}" : "{}";
        // Builds one keyframe object holding `count` empty boxes under the given key.
        return std::string(R"({")") + key + R"(":[)" + list + "]}";
    };
    struct Case {
        std::string text;
        bool loads;
        std::string problem;
    };
    // Each limit is tested exactly at its value, which loads, and one past it, which fails. The
    // cap of 32 boxes applies to each keyframe, not to the whole move. The customFrom case is
    // FileLimit::Move bytes of text plus its JSON wrapper, so it fails on size before any parsing.
    const Case cases[] = {
        {frames(Animation::MaxKeyFrames, "{}"), true, ""},
        {frames(Animation::MaxKeyFrames + 1, "{}"), false, "more than 256 keyframes"},
        {frames(2, boxes("hitBoxes", Animation::MaxBoxes)), true, ""},
        {frames(2, boxes("hurtBoxes", Animation::MaxBoxes)), true, ""},
        {frames(2, boxes("hitBoxes", Animation::MaxBoxes + 1)), false,
         "a keyframe has more than 32 hit or hurt boxes"},
        {frames(1, boxes("hurtBoxes", 10000)), false, "a keyframe has more than 32 hit or hurt boxes"},
        {"{\"customFrom\":\"" + std::string(FileLimit::Move, 'x') + "\"}", false,
         "larger than 1048576 bytes"},
        {"{", false, "does not parse as JSON"},
        {"[]", false, "not a JSON object"},
    };
    for (const Case& c : cases) {
        Animation animation;
        std::string problem;
        // With a problem string passed, loadFromFile fills in the reason for a failure and leaves
        // the string empty on success.
        EXPECT_EQ(animation.loadFromFile(write("Move.json", c.text), &problem), c.loads)
            << c.text.substr(0, 60);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(animation.keyFrames.empty(), !c.loads || c.text == frames(0, ""));
    }
}

// Values the format cannot hold are written so that the file still reads back.
TEST_F(AnimationFileTest, WritesReadableFilesFromUnwritableValues) {
    Animation animation;
    // Total is not a writable category, so the file must still load, and the category reads back
    // as Normal.
    animation.category = MoveCategory::Total;
    animation.customFrom = "bad \xFF byte";
    animation.saveToFile(dir / "Odd.json");
    Animation loaded;
    ASSERT_TRUE(loaded.loadFromFile(dir / "Odd.json"));
    EXPECT_EQ(loaded.category, MoveCategory::Normal);
    // The invalid byte comes back as the UTF-8 replacement character U+FFFD.
    EXPECT_EQ(loaded.customFrom, "bad \xEF\xBF\xBD byte");

    // A folder that does not exist: nothing is written and nothing fails.
    animation.saveToFile(dir / "absent" / "Odd.json");
    // Saving does not create missing parent folders.
    EXPECT_FALSE(fs::exists(dir / "absent"));
}
