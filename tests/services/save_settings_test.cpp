/*
 * Checks how `g::save` reads and writes the video settings in save/video.json and the seat
 * bindings in save/input0–3.json. The fixture saves any existing copies of these files and deletes
 * them, so each test starts from no file. `TearDown` puts the copies back and reloads every
 * setting, so the global store matches the disk again for later tests. Loading accepts a key only
 * when its JSON type is exact; anything else keeps the default. Saving writes compact JSON with
 * sorted keys and returns false when the file cannot be replaced.
 */
#include "services/save.h"
#include "support/file_size_limit.h"

#include <SFML/Window/VideoMode.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// The store reads and writes save/ in the working directory (the test runtime folder); the files
// a test touches are put back as they were afterwards.
class StoreSettings : public ::testing::Test {
protected:
    // Only these five files are saved and restored. A test that wrote any other file under save/
    // would leave it behind.
    const std::vector<fs::path> files = {"save/video.json", "save/input0.json", "save/input1.json",
                                         "save/input2.json", "save/input3.json"};
    std::map<fs::path, std::string> saved;

    void SetUp() override {
        fs::create_directories("save");
        for (const fs::path& file : files) {
            // `saved` holds the text of each file that existed before the test. Files that were
            // absent are simply deleted again in `TearDown`.
            if (fs::exists(file)) saved[file] = read(file);
            fs::remove(file);
        }
    }
    void TearDown() override {
        for (const fs::path& file : files) {
            fs::remove(file);
            if (saved.count(file)) write(file, saved[file]);
        }
        // Reloading after the files are restored drops any values a test set by hand from the
        // global store.
        g::save.loadVideoConfig();
        for (int seat = 0; seat < 4; ++seat)
            g::save.loadButtonConfig(seat);
    }

    static void write(const fs::path& file, const std::string& text) {
        // Binary mode keeps the text byte for byte, so exact-content checks see no newline
        // translation.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
};

// A comparable snapshot of the four video globals. The `operator<<` below lets gtest print both
// sides of a mismatch.
struct Video {
    int width;
    int height;
    int displayMode;
    bool vsync;
    bool operator==(const Video&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Video& v) {
    return out << v.width << "x" << v.height << " mode " << v.displayMode << " vsync " << v.vsync;
}

Video current() {
    return {g::save.width, g::save.height, g::save.displayMode, g::save.vsync};
}

TEST_F(StoreSettings, VideoSettingsTakeOnlyValuesOfTheirExactKind) {
    const sf::VideoMode best = sf::VideoMode::getFullscreenModes().front();
    const int w = static_cast<int>(best.width);
    const int h = static_cast<int>(best.height);
    const struct {
        const char* text;
        Video expected;
    } cases[] = {
        {nullptr, {w, h, 2, true}},
        {R"({"width":800,"height":600,"displayMode":0,"vsync":false})", {800, 600, 0, false}},
        {R"({"width":800.0,"height":600,"displayMode":1e0,"vsync":0})", {w, 600, 2, true}},
        {R"({"width":"800","height":null,"displayMode":true,"vsync":"false"})", {w, h, 2, true}},
        {R"({"displayMode":7})", {w, h, 7, true}},
        {R"({"height":480})", {w, 480, 2, true}},
        // X cannot make a window without size: such sizes keep the defaults.
        {R"({"width":0,"height":-600})", {w, h, 2, true}},
        {R"({"width":70000,"height":18446744073709551615})", {w, h, 2, true}},
        {R"({"width":800,"height":600)", {w, h, 2, true}},
        {"", {w, h, 2, true}},
        {R"([800,600,0,false])", {w, h, 2, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        fs::remove("save/video.json");
        if (c.text) write("save/video.json", c.text);
        // Whatever the previous case left must not leak into this one.
        g::save.width = g::save.height = 1;
        g::save.displayMode = 0;
        g::save.vsync = false;
        g::save.loadVideoConfig();
        EXPECT_EQ(current(), c.expected);
    }
}

TEST_F(StoreSettings, VideoSettingsAreWrittenCompactAndSorted) {
    g::save.width = 1280;
    g::save.height = 720;
    g::save.displayMode = 0;
    g::save.vsync = false;
    EXPECT_TRUE(g::save.saveVideoConfig());
    // Keys come out in name order with no spaces. Setting width to 5 and loading again proves the
    // written file round-trips.
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":0,"height":720,"vsync":false,"width":1280})");
    g::save.width = 5;
    g::save.loadVideoConfig();
    EXPECT_EQ(current(), (Video{1280, 720, 0, false}));
}

TEST_F(StoreSettings, SeatsStartFromTheirDefaultBindings) {
    for (int seat = 0; seat < 4; ++seat)
        g::save.loadButtonConfig(seat);
    const Button::Config first = g::save.getButtonConfig(0);
    const Button::Config second = g::save.getButtonConfig(1);
    EXPECT_EQ(first.index, 8);
    EXPECT_EQ(second.index, 8);
    // Seats 0 and 1 have built-in bindings in `Button` order. The values are compared as stored,
    // without reading meaning into them.
    const int firstKeys[] = {22, 18, 0, 3, 20, 9, 8, 14, 48};
    const int secondKeys[] = {73, 74, 71, 72, 79, 76, 80, 81, 58};
    for (int b = 0; b < Button::Total; ++b) {
        EXPECT_EQ(first.button[b], firstKeys[b]) << Button::String[b];
        EXPECT_EQ(second.button[b], secondKeys[b]) << Button::String[b];
    }
    // Seats 2 and 3, and indices outside 0–3, read as no controller (index -1) with zeroed
    // buttons. Asking for seat 7 creates no file.
    for (int seat : {2, 3, 4, -1, 7}) {
        const Button::Config none = g::save.getButtonConfig(seat);
        EXPECT_EQ(none.index, -1) << seat;
        EXPECT_EQ(none.button[Button::Up], 0) << seat;
    }
    EXPECT_FALSE(fs::exists("save/input7.json"));
}

TEST_F(StoreSettings, SeatFilesLayerOverDefaultsAndSavesAreWrittenAtOnce) {
    write("save/input0.json", R"({"Up": 5, "index": "9"})");
    g::save.loadButtonConfig(0);
    const Button::Config seat = g::save.getButtonConfig(0);
    // `"index":"9"` is a string, so it is ignored and index keeps its default of 8. `Up` takes the
    // file's 5, while `Down` keeps its default of 18.
    EXPECT_EQ(seat.index, 8);
    EXPECT_EQ(seat.button[Button::Up], 5);
    EXPECT_EQ(seat.button[Button::Down], 18);

    Button::Config pad;
    pad.index = 3;
    pad.button[Button::A] = 2;
    EXPECT_TRUE(g::save.saveButtonConfig(2, pad));
    // A save writes all nine buttons and the index, in key order, including buttons left at 0.
    EXPECT_EQ(read("save/input2.json"),
              R"({"A":2,"B":0,"C":0,"D":0,"Down":0,"Left":0,"Right":0,"Taunt":0,"Up":0,"index":3})");
    EXPECT_EQ(g::save.getButtonConfig(2).index, 3);

    // A seat without a controller is loaded again when asked for.
    g::save.buttonConfigs[2].index = -1;
    EXPECT_EQ(g::save.getButtonConfig(2).button[Button::A], 2);

    // Seat 4 is outside 0–3, so saving it fails and writes nothing.
    EXPECT_FALSE(g::save.saveButtonConfig(4, pad));
    EXPECT_FALSE(fs::exists("save/input4.json"));
}

// A file that cannot be replaced (here its temporary name is taken by a folder, which stops root
// as well) is reported, and the old file stays whole.
TEST_F(StoreSettings, SavesThatCannotBeWrittenSaySoAndKeepTheOldFile) {
    write("save/video.json", R"({"displayMode":1})");
    write("save/input3.json", R"({"index":8})");
    Button::Config pad;
    pad.index = 2;
    {
        // The braces end `fullDisk` before the files are read back. While it is alive, both saves
        // report failure.
        const FileSizeLimit fullDisk(20);
        EXPECT_FALSE(g::save.saveVideoConfig());
        EXPECT_FALSE(g::save.saveButtonConfig(3, pad));
    }
    // The old files are still whole, byte for byte, after the failed saves.
    EXPECT_EQ(read("save/video.json"), R"({"displayMode":1})");
    EXPECT_EQ(read("save/input3.json"), R"({"index":8})");
    // The bindings still hold for this run.
    EXPECT_EQ(g::save.getButtonConfig(3).index, 2);
}
} // namespace
