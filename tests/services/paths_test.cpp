// Where the game looks for its data set and keeps the player's files: a binary of a build folder
// keeps today's data/ and save/ of the working directory; an installed binary reads the data
// folder beside it and keeps saves in the player's XDG data folder, seeded once.

#include "services/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// An install tree (usr/games/skirmora beside usr/share/games/skirmora with its fighters) and a
// home folder, in a temporary folder of the test's own.
class PathsTree : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("skirmora_paths_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        installedData = root / "usr/share/games/skirmora";
        fs::create_directories(installedData / "moves");
        write(installedData / "fighters/player0.json", R"({"name":"first"})");
        write(installedData / "fighters/player1.json", R"({"name":"second"})");
        write(installedData / "fighters/README", "not a fighter");
        binary = root / "usr/games/skirmora";
        home = root / "home/player";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, installedData, binary, home;
};
} // namespace

TEST_F(PathsTree, TheBinarysPlaceAndTheEnvironmentDecideTheFolders) {
    fs::create_directories(root / "opt/skirmora/share/games/skirmora");
    fs::create_directories(root / "src/build/release");
    const std::string xdg = (root / "xdg").string();
    const std::string homeText = home.string();
    struct Case {
        const char* what;
        fs::path executable;
        const char* xdgDataHome;
        const char* home;
        fs::path data, save;
        bool installed;
    } cases[] = {
        {"a build folder's binary", root / "src/build/release/skirmora", xdg.c_str(), homeText.c_str(),
         "data", "save", false},
        {"an unknown binary", "", xdg.c_str(), homeText.c_str(), "data", "save", false},
        {"a relative binary path", "usr/games/skirmora", xdg.c_str(), homeText.c_str(), "data", "save",
         false},
        {"installed, XDG_DATA_HOME set", binary, xdg.c_str(), homeText.c_str(), installedData,
         root / "xdg/skirmora", true},
        {"installed, XDG_DATA_HOME unset", binary, nullptr, homeText.c_str(), installedData,
         home / ".local/share/skirmora", true},
        {"installed, XDG_DATA_HOME empty", binary, "", homeText.c_str(), installedData,
         home / ".local/share/skirmora", true},
        {"installed, XDG_DATA_HOME relative", binary, "relative/data", homeText.c_str(), installedData,
         home / ".local/share/skirmora", true},
        {"installed under another prefix", root / "opt/skirmora/games/skirmora", xdg.c_str(),
         homeText.c_str(), root / "opt/skirmora/share/games/skirmora", root / "xdg/skirmora", true},
        {"installed, no home at all", binary, nullptr, "", installedData, "save", true},
    };
    for (const Case& c : cases) {
        const Paths::Folders folders = Paths::locate(c.executable, c.xdgDataHome, c.home);
        EXPECT_EQ(folders.installed, c.installed) << c.what;
        EXPECT_EQ(folders.data, c.data) << c.what;
        EXPECT_EQ(folders.save, c.save) << c.what;
        EXPECT_EQ(folders.fighters, c.installed ? c.data / "fighters" : fs::path()) << c.what;
        // A checkout's save folder is left to its set-up: nothing is made or seeded.
        if (!c.installed) {
            Paths::Folders checkout = folders;
            checkout.save = root / "checkout-save";
            EXPECT_EQ(Paths::prepare(checkout), "") << c.what;
            EXPECT_FALSE(fs::exists(checkout.save)) << c.what;
        }
    }
}

TEST_F(PathsTree, TheFirstRunSeedsTheReadyMadeFightersAndLaterRunsNeverDo) {
    const Paths::Folders folders = Paths::locate(binary, (root / "xdg").c_str(), home.c_str());
    ASSERT_EQ(Paths::prepare(folders), "");
    EXPECT_EQ(read(folders.save / "player0.json"), R"({"name":"first"})");
    EXPECT_EQ(read(folders.save / "player1.json"), R"({"name":"second"})");
    EXPECT_FALSE(fs::exists(folders.save / "README")) << "only fighters are seeded";
    EXPECT_EQ(fs::status(folders.save).permissions() & fs::perms::all, fs::perms::owner_all);

    // The player deletes one fighter and edits the other: a later run brings neither back.
    fs::remove(folders.save / "player0.json");
    write(folders.save / "player1.json", R"({"name":"mine"})");
    ASSERT_EQ(Paths::prepare(folders), "");
    EXPECT_FALSE(fs::exists(folders.save / "player0.json"));
    EXPECT_EQ(read(folders.save / "player1.json"), R"({"name":"mine"})");
}

TEST_F(PathsTree, ASaveFolderMovedInFromACheckoutIsTakenAsItIs) {
    const Paths::Folders folders = Paths::locate(binary, nullptr, home.c_str());
    write(folders.save / "player0.json", R"({"name":"moved"})");
    write(folders.save / "video.json", R"({"displayMode":0,"height":720,"vsync":false,"width":1280})");
    ASSERT_EQ(Paths::prepare(folders), "");
    EXPECT_EQ(read(folders.save / "player0.json"), R"({"name":"moved"})");
    EXPECT_FALSE(fs::exists(folders.save / "player1.json")) << "fighters were added to a save folder";
}

TEST_F(PathsTree, ASaveFolderThatCannotBeMadeIsReportedNotFatal) {
    // XDG_DATA_HOME names a file: nothing can be created below it.
    write(root / "xdg-file", "");
    const Paths::Folders folders = Paths::locate(binary, (root / "xdg-file").c_str(), home.c_str());
    const std::string problem = Paths::prepare(folders);
    EXPECT_NE(problem.find((root / "xdg-file/skirmora").string()), std::string::npos) << problem;

    // The installed fighters are missing: the folder is made and the loss is said.
    fs::remove_all(installedData / "fighters");
    const Paths::Folders bare = Paths::locate(binary, nullptr, home.c_str());
    EXPECT_NE(Paths::prepare(bare).find("no ready-made fighters"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(bare.save));
}

TEST(Paths, AssetPathsMapIntoTheDataFolderByWholeComponents) {
    struct Case {
        fs::path path, folder, expected;
    } cases[] = {
        {"data/moves/Jab.json", "/usr/share/games/skirmora", "/usr/share/games/skirmora/moves/Jab.json"},
        {"data/clothing/skin/head.png", "/opt/s", "/opt/s/clothing/skin/head.png"},
        {"data", "/opt/s", "/opt/s"},
        {"data/moves/Jab.json", "data", "data/moves/Jab.json"},
        {"database/x.json", "/opt/s", "database/x.json"},
        {"save/video.json", "/opt/s", "save/video.json"},
        {"", "/opt/s", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths::dataFile(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
    // This test binary lives in a build folder: today's layout, paths unchanged.
    EXPECT_FALSE(Paths::current().installed);
    EXPECT_EQ(Paths::dataFile("data/moves/Jab.json"), fs::path("data/moves/Jab.json"));
    EXPECT_EQ(Paths::saveFile("video.json"), fs::path("save/video.json"));
}
