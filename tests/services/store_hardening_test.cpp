// The store against hostile names and files: every spelling of a name finds the loaded asset or
// nothing (look-ups never pile up copies), damaged, oversized and special files in save/ and
// data/ leave the defaults without stalling start-up, every skipped file is named on standard
// error, and a seat without a controller reads its file again only once it changed.

#include "services/save.h"
#include "support/store_workdir.h"

#include <SFML/Window/VideoMode.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// A small valid data set.
void writeData() {
    writeTone("data/sounds/block.wav", 0.05f, 440);
    writeTone("data/musics/Metalmania.wav", 0.5f, 220);
    writeTextFile("data/moves/Jab.json", moveFileText("Normal"));
    writePng(fs::path("data/clothing/skin") / ClothingPart::FileName[ClothingPart::Head], 4, 4,
             sf::Color::White);
    writePng("data/stages/a.png", 8, 8, sf::Color::Red);
}

// A store built in the current folder, with what it wrote on standard error.
struct Built {
    std::unique_ptr<SaveManager> store;
    std::string errors;
    std::chrono::steady_clock::duration took{};
};

Built buildStore() {
    Built built;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    built.store = std::make_unique<SaveManager>();
    built.took = std::chrono::steady_clock::now() - start;
    built.errors = testing::internal::GetCapturedStderr();
    return built;
}

TEST(StoreLookUpTest, EverySpellingOfANameFindsTheLoadedAssetOrNothing) {
    StoreWorkDir dir;
    writeData();
    SaveManager store;
    sf::SoundBuffer* block = store.getSound("block");
    const fs::path* music = store.getMusic("Metalmania");
    Animation* jab = store.getAnimation("Jab");
    Clothing* skin = store.getClothing("skin");
    sf::Texture* stage = store.getTexture("data/stages/a.png");
    ASSERT_TRUE(block && music && jab && skin && stage);
    const size_t counts[] = {store.soundCache.size(), store.musicCache.size(), store.animationCache.size(),
                             store.clothingCache.size(), store.textureCache.size()};

    // A keyframe's sound, a move name or a clothing name from a peer, asked for every frame.
    for (int frame = 0; frame < 100; frame++) {
        EXPECT_EQ(store.getSound("data/sounds/block.wav"), block);
        EXPECT_EQ(store.getSound("data/sounds/./block.wav"), block);
        EXPECT_EQ(store.getSound("data//sounds/block.wav"), block);
        EXPECT_EQ(store.getSound("data/sounds/block.ogg"), block);
        EXPECT_EQ(store.getSound("data/musics/Metalmania.wav"), nullptr);
        EXPECT_EQ(store.getMusic("data/musics/Metalmania.wav"), music);
        EXPECT_EQ(store.getAnimation("data/moves/Jab.json"), jab);
        EXPECT_EQ(store.getAnimation("data/moves/./Jab.json"), jab);
        EXPECT_EQ(store.getAnimation("data/sounds/block.wav"), nullptr);
        EXPECT_EQ(store.getClothing("data/clothing/skin"), skin);
        EXPECT_EQ(store.getClothing("data/clothing/./skin"), skin);
        EXPECT_EQ(store.getClothing("data/clothing/skin/"), nullptr);
        EXPECT_EQ(store.getClothing("data"), nullptr);
        EXPECT_EQ(store.getTexture("data/stages/./a.png"), stage);
        EXPECT_EQ(store.getTexture("data//stages/a.png"), stage);
        if (testing::Test::HasFailure()) break;
    }
    const size_t after[] = {store.soundCache.size(), store.musicCache.size(), store.animationCache.size(),
                            store.clothingCache.size(), store.textureCache.size()};
    EXPECT_TRUE(std::equal(std::begin(counts), std::end(counts), std::begin(after)));
    EXPECT_EQ(block->getSampleCount(), 1102u);
}

// Ways a damaged or hostile file may look.
void sparseHuge(const fs::path& path) {
    writeTextFile(path, "");
    fs::resize_file(path, 50u << 20);
}
void namedPipe(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}
void deviceLink(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::create_symlink("/dev/zero", path);
}
void notJson(const fs::path& path) {
    writeTextFile(path, "<html>not JSON</html>");
}

// Opens every named pipe below the folder for writing once `after` has passed, so that a
// reader stuck on a pipe wakes up and the test fails on time instead of hanging.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::chrono::milliseconds after)
        : thread([this, after, root = fs::current_path()] {
              const auto deadline = std::chrono::steady_clock::now() + after;
              while (!done) {
                  if (std::chrono::steady_clock::now() > deadline) {
                      std::error_code error;
                      for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
                           it.increment(error))
                          if (it->is_fifo()) {
                              const int fd = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK);
                              if (fd >= 0) ::close(fd);
                          }
                  }
                  std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~PipeWatchdog() {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(StoreFilesTest, DamagedOversizedAndSpecialFilesLeaveTheDefaults) {
    struct Kind {
        const char* file;
        bool json; // any text is a valid file of the other kinds
        // True when the store kept the defaults of this file.
        std::function<bool(SaveManager&)> keptDefaults;
    };
    const sf::VideoMode best = sf::VideoMode::getFullscreenModes().front();
    const Kind kinds[] = {
        {"save/video.json", true,
         [&best](SaveManager& s) {
             return s.width == static_cast<int>(best.width) && s.height == static_cast<int>(best.height) &&
                    s.displayMode == 2 && s.vsync;
         }},
        {"save/input0.json", true,
         [](SaveManager& s) { return s.getButtonConfig(0).button[Button::A] == 20; }},
        {"save/input2.json", true, [](SaveManager& s) { return s.getButtonConfig(2).index == -1; }},
        {"save/player0.json", true, [](SaveManager& s) { return s.getPlayerConfig(0) == PlayerConfig{}; }},
        {"save/serverList", false, [](SaveManager& s) { return s.serverList.empty(); }},
        {"data/moves/Huge.json", true,
         [](SaveManager& s) { return s.getAnimationsList() == std::vector<std::string>{"Jab"}; }},
    };
    const std::pair<const char*, void (*)(const fs::path&)> damages[] = {{"50 MB", sparseHuge},
                                                                         {"named pipe", namedPipe},
                                                                         {"link to /dev/zero", deviceLink},
                                                                         {"not JSON", notJson}};
    for (const Kind& kind : kinds) {
        for (const auto& [name, damage] : damages) {
            if (!kind.json && damage == notJson) continue;
            SCOPED_TRACE(std::string(kind.file) + " as " + name);
            StoreWorkDir dir;
            writeData();
            fs::remove(kind.file);
            damage(kind.file);
            const PipeWatchdog watchdog(2000ms);
            const Built built = buildStore();
            EXPECT_LT(built.took, 1500ms);
            EXPECT_TRUE(kind.keptDefaults(*built.store));
            // Exactly one line, naming the file.
            EXPECT_EQ(built.errors.rfind(std::string(kind.file) + ": ", 0), 0u) << built.errors;
            EXPECT_EQ(std::count(built.errors.begin(), built.errors.end(), '\n'), 1) << built.errors;
        }
    }
}

TEST(StoreFilesTest, StartUpNamesEverySkippedFileAndMissingData) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a valid data set", [] { writeData(); }, {}},
        {"no data folder", [] {}, {"No data folder in "}},
        {"no moves",
         [] {
             writeData();
             fs::remove_all("data/moves");
         },
         {"data/moves holds no moves"}},
        {"damaged moves",
         [] {
             writeData();
             writeTextFile("data/moves/Broken.json", "{\"category\":");
             writeTextFile("data/moves/List.json", "[]");
             writeTextFile("data/moves/Jab.txt", moveFileText("Normal"));
         },
         {"data/moves/Broken.json: skipped, does not parse as JSON",
          "data/moves/Jab.txt: skipped, an asset of the same name is loaded already",
          "data/moves/List.json: skipped, not a JSON object"}},
        {"a damaged fighter and video settings",
         [] {
             writeData();
             writeTextFile("save/player4.json", "{\"clothes\":");
             writeTextFile("save/video.json", "[1]");
         },
         {"save/player4.json: ", "save/video.json: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreWorkDir dir;
        c.prepare();
        const Built built = buildStore();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = built.errors.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(built.errors.substr(start, end - start));
        ASSERT_EQ(lines.size(), c.lines.size()) << built.errors;
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
    }
}

TEST(StoreFilesTest, ASeatWithoutControllerRereadsItsFileOnlyOnceItChanged) {
    StoreWorkDir dir;
    writeTextFile("save/input2.json", R"({"A":5})");
    SaveManager store;
    EXPECT_EQ(store.getButtonConfig(2).button[Button::A], 5);
    // Not read again while the file is as it was: a value set here survives the look-ups.
    store.buttonConfigs[2].button[Button::A] = 77;
    for (int frame = 0; frame < 50; frame++)
        EXPECT_EQ(store.getButtonConfig(2).button[Button::A], 77);
    // Rewritten (even with the same size): read again.
    std::this_thread::sleep_for(10ms);
    writeTextFile("save/input2.json", R"({"A":6})");
    EXPECT_EQ(store.getButtonConfig(2).button[Button::A], 6);
    // Once the seat has a controller it is not looked at any more.
    writeTextFile("save/input2.json", R"({"index":8,"A":7})");
    EXPECT_EQ(store.getButtonConfig(2).index, 8);
    writeTextFile("save/input2.json", R"({"index":8,"A":9,"B":1})");
    EXPECT_EQ(store.getButtonConfig(2).button[Button::A], 7);
    // A file that appears for a seat that had none is read.
    EXPECT_EQ(store.getButtonConfig(3).button[Button::A], 0);
    writeTextFile("save/input3.json", R"({"A":3})");
    EXPECT_EQ(store.getButtonConfig(3).button[Button::A], 3);
}
} // namespace
