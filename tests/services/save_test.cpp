/*
 * Checks `SaveManager` built over a small data set written into a fresh working folder by
 * `StoreWorkDir`. By default the constructor scans data/ and save/ at once. `FontsFirst` loads
 * only fonts, and the rest arrives through `loadPending` or through a look-up that needs it. The
 * tests cover look-ups by bare name and by path under data/, refusal of paths outside data/, stage
 * and clothing textures, move filtering, the server list, the network address, seat bindings, and
 * fighter slots. Slot checks include slots.json and how lost or damaged slot files are reported.
 */
#include "services/save.h"

#include "model/base_fighter.h"

#include "support/store_workdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace {
// Reads the whole file in binary mode; a missing file yields an empty string.
std::string readTextFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A small data set on disk and a store built over it.
class SaveManagerTest : public ::testing::Test {
protected:
    // The files must exist before the store is constructed, because the constructor scans the
    // folders. They include things to be skipped: a text file among the sounds, a truncated move
    // file, and a clothing folder with no pictures. b.png is written before a.png so sorting
    // shows, and slot 3 and a two-line server list are set up too.
    void SetUp() override {
        writeTone("data/sounds/block.wav", 0.05f, 440);
        writeTextFile("data/sounds/readme.txt", "not a sound");
        writeTone("data/musics/Leaving Home.wav", 0.2f, 220);
        fs::create_directories("data/fonts");
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "data/fonts/Anton-Regular.ttf");
        writeTextFile("data/moves/Jab.json", moveFileText("Normal"));
        writeTextFile("data/moves/Fireball.json", moveFileText("Special", 3));
        writeTextFile("data/moves/Broken.json", "{\"category\":");
        writePng("data/stages/b.png", 16, 8, sf::Color::Blue);
        writePng("data/stages/a.png", 8, 8, sf::Color::Red);
        writePng(fs::path("data/clothing/skin") / ClothingPart::FileName[ClothingPart::Head], 4, 4,
                 sf::Color::White);
        writePng(fs::path("data/clothing/skin") / ClothingPart::FileName[ClothingPart::Thigh], 4, 8,
                 sf::Color::White);
        writePng(fs::path("data/clothing/hat") / ClothingPart::FileName[ClothingPart::Head], 4, 4,
                 sf::Color::Green);
        fs::create_directories("data/clothing/empty");
        writeTextFile("save/player3.json", R"({"moves":["Stand"]})");
        writeTextFile("save/serverList", "lobby.example:8080\nbackup.example\n");
        store = std::make_unique<SaveManager>();
    }

    // Members are destroyed in reverse order, so `store` goes before `workDir` restores the
    // folder.
    StoreWorkDir workDir;
    std::unique_ptr<SaveManager> store;
};

// Assets are keyed by file stem. readme.txt and the unparsable Broken.json were never loaded, so
// their stems return null.
TEST_F(SaveManagerTest, StartUpLoadsEveryAssetUnderItsBareName) {
    ASSERT_NE(store->getSound("block"), nullptr);
    EXPECT_EQ(store->getSoundList(), std::vector<std::string>{"block"});
    EXPECT_EQ(store->getMusicList(), std::vector<std::string>{"Leaving Home"});
    EXPECT_NE(store->getMusic("Leaving Home"), nullptr);
    EXPECT_NE(store->getFont("Anton-Regular"), nullptr);
    // A bare name that was never loaded opens nothing, even though a file of that stem exists.
    EXPECT_EQ(store->getSound("readme"), nullptr);
    EXPECT_EQ(store->getAnimation("Broken"), nullptr);
}

// The game's store reads only the fonts before its first frame; the rest comes in pieces, and a
// look-up that cannot wait finishes it first, so nothing is ever missing to its callers.
TEST_F(SaveManagerTest, FontsFirstLoadsTheRestLaterAndLookUpsNeverMissIt) {
    // Only the single font is loaded by the constructor. Listing animations must finish all
    // pending loading, because `loadPending` then has nothing left and returns false.
    SaveManager later(SaveManager::Loading::FontsFirst);
    EXPECT_EQ(later.fontCache.size(), 1u);
    // The first screen's font is there at once, and asking for it loads nothing else.
    EXPECT_NE(later.getFont("Anton-Regular"), nullptr);
    EXPECT_TRUE(later.soundCache.empty() && later.animationCache.empty() && later.textureCache.empty());
    EXPECT_EQ(later.getAnimationsList(), store->getAnimationsList());
    EXPECT_FALSE(later.loadPending(std::chrono::milliseconds(1)));

    SaveManager stepped(SaveManager::Loading::FontsFirst);
    int steps = 0;
    // With a zero budget each call still loads one entry and returns true while more remain. The
    // 1000 cap stops a loop that never ends.
    while (stepped.loadPending(std::chrono::milliseconds(0)) && steps < 1000)
        steps++;
    EXPECT_GT(steps, 3) << "a zero budget still loads one entry per call";
    EXPECT_EQ(stepped.getSoundList(), store->getSoundList());
    EXPECT_EQ(stepped.getMusicList(), store->getMusicList());
    EXPECT_NE(stepped.getStage(0), nullptr);
    EXPECT_NE(stepped.getClothing("skin"), nullptr);
}

// A failed load is not remembered. Once the file exists, both the same path and its bare name find
// it.
TEST_F(SaveManagerTest, FailedLoadsAreRetried) {
    EXPECT_EQ(store->getSound("data/sounds/missing.wav"), nullptr);
    writeTone("data/sounds/missing.wav", 0.05f, 880);
    EXPECT_NE(store->getSound("data/sounds/missing.wav"), nullptr);
    EXPECT_NE(store->getSound("missing"), nullptr);
}

TEST_F(SaveManagerTest, NeverOpensPathsOutsideData) {
    // Every refused path names a real, loadable file.
    writeTextFile("x", moveFileText("Normal"));
    writeTextFile("moves/x", moveFileText("Normal"));
    writePng("x.png", 4, 4, sf::Color::Red);
    // Each of these names a real move file, yet `..`, paths not starting at data/, and absolute
    // paths are all refused. The animation list shows nothing extra was loaded.
    for (const fs::path& path : {fs::path("../moves/x"), fs::path("data/../x"), fs::path("moves/x"),
                                 fs::path("x"), fs::absolute("data/moves/Jab.json")})
        EXPECT_EQ(store->getAnimation(path), nullptr) << path;
    for (const fs::path& path :
         {fs::path("data/../x.png"), fs::path("x.png"), fs::absolute("data/stages/a.png")})
        EXPECT_EQ(store->getTexture(path), nullptr) << path;
    EXPECT_EQ(store->getAnimationsList(), (std::vector<std::string>{"Fireball", "Jab"}));
}

TEST_F(SaveManagerTest, TexturesAreKeyedByFullPathAndStagesAreSortedAndDecodedWhenDrawn) {
    // The stages are listed in name order, but no picture is decoded before a match draws it.
    EXPECT_EQ(store->stages, (std::vector<fs::path>{"data/stages/a.png", "data/stages/b.png"}));
    EXPECT_EQ(store->textureCache.count("data/stages/b.png"), 0u);
    sf::Texture* a = store->getTexture("data/stages/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(store->getTexture("data/stages/a.png"), a);
    EXPECT_EQ(store->getTexture("a"), nullptr);
    EXPECT_EQ(store->getTexture("a.png"), nullptr);

    // Stage indices are clamped to the list: -3 gives the first stage (a.png), and 9 gives the
    // last (b.png, 16x8).
    EXPECT_EQ(store->getStage(-3), a);
    sf::Texture* b = store->getStage(9);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getSize(), sf::Vector2u(16, 8));
    EXPECT_EQ(store->getTexture("data/stages/b.png"), b);
    for (int i = 0; i < 20; i++) {
        // Random stages fall in [0, count), here 0 or 1.
        const int stage = store->getRandomStage();
        EXPECT_TRUE(stage == 0 || stage == 1) << stage;
    }
}

TEST_F(SaveManagerTest, NoStagesGiveNullAndZero) {
    // With no stages, `getStage` yields null and `getRandomStage` yields 0, rather than indexing
    // an empty list.
    store->stages.clear();
    EXPECT_EQ(store->getStage(0), nullptr);
    EXPECT_EQ(store->getRandomStage(), 0);
}

TEST_F(SaveManagerTest, FiltersAnimationsByCategoryInNameOrder) {
    ASSERT_NE(store->getAnimation("Jab"), nullptr);
    EXPECT_EQ(store->getAnimation("Jab")->category, MoveCategory::Normal);
    EXPECT_EQ(store->getAnimation("Fireball")->getKeyFrameCount(), 3);
    // Results keep name order, so Fireball precedes Jab, and a category with no moves gives an
    // empty list.
    EXPECT_EQ(store->getAnimationsByFilter({MoveCategory::Special}), std::vector<std::string>{"Fireball"});
    EXPECT_EQ(store->getAnimationsByFilter({MoveCategory::Normal, MoveCategory::Special}),
              (std::vector<std::string>{"Fireball", "Jab"}));
    EXPECT_TRUE(store->getAnimationsByFilter({MoveCategory::Super}).empty());
}

TEST_F(SaveManagerTest, ClothingIsKeyedByDirectoryAndSharesTheStoreTextures) {
    // Clothing is listed by sorted folder name. "empty" has no part pictures, so it gives null.
    EXPECT_EQ(store->getClothingList(), (std::vector<std::string>{"hat", "skin"}));
    Clothing* skin = store->getClothing("skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->name, "skin");
    // Items take their textures from the global store, as the game has only that one.
    const fs::path head = fs::path("data/clothing/skin") / ClothingPart::FileName[ClothingPart::Head];
    EXPECT_NE(skin->textures[ClothingPart::Head], nullptr);
    // Part textures come from `g::save`, not from this store. A part with no picture, such as
    // `Foot`, stays null.
    EXPECT_EQ(skin->textures[ClothingPart::Head], g::save.getTexture(head));
    EXPECT_EQ(skin->textures[ClothingPart::Foot], nullptr);
    EXPECT_EQ(store->getClothing("empty"), nullptr);
}

TEST_F(SaveManagerTest, RequestsByPathFindTheLoadedAssetInsteadOfLoadingItAgain) {
    sf::SoundBuffer* loaded = store->getSound("block");
    ASSERT_NE(loaded, nullptr);
    // The file is overwritten with a longer tone, yet look-ups by path and by name return the
    // first buffer. Its sample count is still that of the 0.05 s tone.
    writeTone("data/sounds/block.wav", 0.1f, 440);
    EXPECT_EQ(store->getSound("data/sounds/block.wav"), loaded);
    EXPECT_EQ(store->getSound("block"), loaded);
    EXPECT_EQ(loaded->getSampleCount(), 1102u);
}

TEST_F(SaveManagerTest, ServerListKeepsEveryLineRead) {
    // Splitting keeps the empty line after the final newline. Indices are clamped: 5 gives the
    // last (empty) entry and -2 gives the first.
    EXPECT_EQ(store->serverList, (std::vector<std::string>{"lobby.example:8080", "backup.example", ""}));
    EXPECT_EQ(store->getServer(5), "");
    EXPECT_EQ(store->getServer(-2), "lobby.example:8080");
    EXPECT_EQ(store->getServer(1), "backup.example");

    struct Case {
        const char* content; // null: no file
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{nullptr, {}}, Case{"", {""}}, Case{"a", {"a"}},
                          Case{"a\r\n b \n\nc", {"a\r", " b ", "", "c"}}}) {
        fs::remove("save/serverList");
        if (c.content) writeTextFile("save/serverList", c.content);
        store->serverList.clear();
        store->loadServerList();
        EXPECT_EQ(store->serverList, c.expected) << (c.content ? c.content : "(missing)");
    }
    EXPECT_EQ(store->getServer(0), "a\r");
    store->serverList.clear();
    // An empty list gives an empty server rather than indexing out of range.
    EXPECT_EQ(store->getServer(0), "");
}

TEST_F(SaveManagerTest, NoPortUntilOnlinePlayDrawsOneAndItJoinsTheAddress) {
    EXPECT_EQ(store->getPort(), 0);
    EXPECT_EQ(store->networkAddress, "");
    store->port = 50123;
    // The address joins `networkAddress`, a colon and the port, so an empty address still gives
    // ":50123".
    EXPECT_EQ(store->getNetworkAddress(), ":50123");
    store->networkAddress = "203.0.113.7";
    EXPECT_EQ(store->getNetworkAddress(), "203.0.113.7:50123");
}

TEST_F(SaveManagerTest, ButtonSeatOutOfRangeIsDefault) {
    // Seats past 3 give index -1 and all buttons at 0.
    const Button::Config config = store->getButtonConfig(7);
    EXPECT_EQ(config.index, -1);
    for (int button : config.button)
        EXPECT_EQ(button, 0);
}

TEST_F(SaveManagerTest, FighterSlotsLoadAtStartAndSaveInRange) {
    // player3.json names only the first move. The rest stay empty instead of taking the base
    // fighter's moves.
    EXPECT_EQ(store->getPlayerConfig(3).moves[0], "Stand");
    // A saved fighter is what its file says, never merged over the base fighter; a slot with no
    // file is the base fighter.
    EXPECT_EQ(store->getPlayerConfig(3).moves[Move::Stand], "");
    EXPECT_TRUE(store->getPlayerConfig(3).clothes.empty());
    EXPECT_EQ(store->getPlayerConfig(4), BaseFighter::make());

    PlayerConfig config;
    config.moves[Move::Custom00] = "Jab";
    config.motions[Move::Custom00] = "236A";
    // Slots -1 and 30 are refused: no file is written, and the look-up gives a default
    // `PlayerConfig`, not the base fighter.
    for (int slot : {-1, 30})
        store->savePlayerConfig(slot, config);
    EXPECT_EQ(store->getPlayerConfig(-1), PlayerConfig{});
    EXPECT_EQ(store->getPlayerConfig(30), PlayerConfig{});
    EXPECT_FALSE(fs::exists("save/player30.json"));
    EXPECT_FALSE(fs::exists("save/player-1.json"));

    store->savePlayerConfig(4, config);
    EXPECT_EQ(store->getPlayerConfig(4), config);
    // A fresh store reads slot 4 back from disk, proving the save was written at once.
    SaveManager reloaded;
    EXPECT_EQ(reloaded.getPlayerConfig(4), config);
    EXPECT_EQ(reloaded.getPlayerConfig(3).moves[0], "Stand");
}

TEST_F(SaveManagerTest, ASavedSlotWhoseFileIsGoneReadsAsLostAndMovesThatFailAreListed) {
    // Broken.json is the one move skipped at start, and its entry begins with its file name.
    EXPECT_EQ(store->skippedMoves.size(), 1u);
    EXPECT_EQ(store->skippedMoves.at(0).rfind("Broken.json: ", 0), 0u) << store->skippedMoves.at(0);

    PlayerConfig config;
    config.moves[Move::Custom00] = "Jab";
    ASSERT_TRUE(store->savePlayerConfig(7, config));
    ASSERT_TRUE(store->savePlayerConfig(2, config));
    // slots.json lists the saved slots in ascending order, whatever order they were saved in.
    EXPECT_EQ(readTextFile("save/slots.json"), "{\"saved\":[2,7]}");
    fs::remove("save/player7.json");
    writeTextFile("save/player9.json", "{\"moves\":");

    testing::internal::CaptureStderr();
    SaveManager reloaded;
    const std::string said = testing::internal::GetCapturedStderr();
    // Slot 7 is listed as saved but its file is gone, so it is marked `LostSlot` and named on
    // standard error. Slot 9's truncated file gets a non-empty reason, and slots 2 and 4 have no
    // problem.
    EXPECT_EQ(reloaded.slotProblems[7], SaveManager::LostSlot);
    EXPECT_NE(said.find("player7.json"), std::string::npos) << said;
    // The slot holds the base fighter again, and nothing is written in the lost file's place.
    EXPECT_EQ(reloaded.getPlayerConfig(7), BaseFighter::make());
    EXPECT_FALSE(fs::exists("save/player7.json"));
    EXPECT_EQ(reloaded.slotProblems[2], "");
    EXPECT_EQ(reloaded.slotProblems[4], "") << "a slot never saved is not lost";
    EXPECT_NE(reloaded.slotProblems[9], "") << "a damaged file says why";

    // Saving there again makes the slot whole.
    ASSERT_TRUE(reloaded.savePlayerConfig(7, config));
    EXPECT_EQ(reloaded.slotProblems[7], "");
    EXPECT_EQ(readTextFile("save/slots.json"), "{\"saved\":[2,7]}");
}

TEST(SaveManagerEmptyTest, MissingDirectoriesGiveAnEmptyStore) {
    StoreWorkDir workDir;
    // With no data/ folder every list is empty.
    SaveManager store;
    EXPECT_TRUE(store.getSoundList().empty());
    EXPECT_TRUE(store.getAnimationsList().empty());
    EXPECT_TRUE(store.getClothingList().empty());
    EXPECT_TRUE(store.serverList.empty());
    // Saving without a save/ directory writes nothing and must not fail loudly.
    fs::remove_all("save");
    // The call's result is not checked here; the check is only that no save/ folder is created.
    store.savePlayerConfig(0, PlayerConfig{});
    EXPECT_FALSE(fs::exists("save"));
}
} // namespace
