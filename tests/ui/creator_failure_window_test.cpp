// What the creator does with bad input: damaged saved fighters, empty lists, a seat without a
// controller, and a save that cannot be written.
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/creator_fixture.h"

#include "support/file_size_limit.h"

#include <map>

namespace creator_test {
namespace {

using sim::timesPlayed;
constexpr int SaveRow = 6;

class CreatorFailure : public CreatorWindow {
protected:
    void save() {
        creator.menuSelection = SaveRow;
        tap(Key::B);
    }
    std::vector<std::string> saveFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("save"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CreatorFailure, AFailedSaveKeepsTheOldFileAndTheStoreAndSoundsAnError) {
    Player::Config old = stance;
    old.clothes = {{"fixHat", 1, 2, 3}};
    g::save.playerConfigs[4] = old;
    writeTextFile("save/player4.json", old.saveToText());
    openSlot(4);
    creator.fighter.config.moves[Move::Custom00] = "fixNormal";
    creator.fighter.config.motions[Move::Custom00] = "236A";
    {
        FileSizeLimit full(16);
        save();
    }
    EXPECT_EQ(timesPlayed("error"), 1);
    EXPECT_EQ(slotText(4), old.saveToText());
    EXPECT_EQ(g::save.playerConfigs[4], old) << "the grid must not show an unsaved fighter as saved";
    EXPECT_EQ(saveFolder(), (std::vector<std::string>{"addressService", "player4.json"}));
    EXPECT_EQ(creator.phase, Creator::Modify);

    // The creator goes on: with room on the disk again the same save succeeds.
    save();
    EXPECT_EQ(timesPlayed("error"), 1);
    EXPECT_EQ(slotText(4), creator.fighter.config.saveToText());
    EXPECT_EQ(g::save.playerConfigs[4], creator.fighter.config);
}

TEST_F(CreatorFailure, ConfirmRefusesAFighterThatCannotFightAndNamesWhatIsMissing) {
    struct Case {
        const char* what;
        int slot;
        const char* move;
        const char* named; // what standard error must name
    };
    const Case cases[] = {
        {"a stance move missing", Move::Crouch, "", "no Crouch move"},
        {"a stance move file gone", Move::GetUp, "sim_GoneGetUp", "GetUp move \"sim_GoneGetUp\" not found"},
        {"a move of another kind in a stance slot", Move::Jump, "fixNormal",
         "Jump move \"fixNormal\" is not a usable Jump animation"},
        {"a custom move file gone", Move::Custom03, "GoneKick", "Custom03 move \"GoneKick\" not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal's own error: the one-second voices of earlier cases may have played out.
        sim::silence();
        Player::Config broken = stance;
        broken.moves[c.slot] = c.move;
        broken.motions[c.slot] = c.slot >= Move::Custom00 ? "236A" : "";
        g::save.playerConfigs[5] = broken;
        openSlot(5);
        creator.menuSelection = 0; // Confirm
        testing::internal::CaptureStderr();
        tap(Key::B);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(creator.ready);
        EXPECT_FALSE(creator.testMode);
        EXPECT_EQ(timesPlayed("error"), 1);
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        EXPECT_NE(said.find("player 1"), std::string::npos) << said;
    }
    // The same fighter whole confirms, silently. (The voices of the refusals above may have
    // played out by now on a slow machine: count from none.)
    sim::silence();
    g::save.playerConfigs[5] = stance;
    openSlot(5);
    creator.menuSelection = 0;
    testing::internal::CaptureStderr();
    tap(Key::B);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(creator.ready);
    EXPECT_EQ(timesPlayed("error"), 0);
}

TEST_F(CreatorFailure, NoSaveFolderIsAnErrorNotASuccess) {
    g::save.playerConfigs[2] = stance;
    openSlot(2);
    std::filesystem::remove_all("save");
    save();
    EXPECT_EQ(timesPlayed("error"), 1);
    EXPECT_FALSE(std::filesystem::exists("save"));
    EXPECT_EQ(g::save.playerConfigs[2], stance);
}

TEST_F(CreatorFailure, DamagedFightersAndEmptyListsShowWhatTheyCanInEveryPhase) {
    // Unknown moves and clothes, a move without frames in a stance slot and a custom slot.
    sim::registerAnimation("fixEmpty", MoveCategory::Special, {});
    sim::registerAnimation("fixEmptyStand", MoveCategory::Stand, {});
    Player::Config damaged;
    damaged.moves[Move::Stand] = "fixEmptyStand";
    damaged.moves[Move::Crouch] = "noSuchMove";
    damaged.moves[Move::Custom00] = "fixEmpty";
    damaged.moves[Move::Custom01] = "../../etc/passwd";
    damaged.motions[Move::Custom00] = "236A";
    damaged.clothes = {{"noSuchCloth", 300, -5, 128}, {"", 1, 2, 3}};
    g::save.playerConfigs[0] = damaged;

    // An empty clothing list and a category with no animations.
    std::map<std::string, std::unique_ptr<Clothing>> clothing;
    clothing.swap(g::save.clothingCache);
    struct Case {
        int phase;
        int editMove;
        int categorySelection;
    };
    for (const Case& c :
         {Case{Creator::ChooseSlot, 0, 0}, Case{Creator::Modify, 0, 0}, Case{Creator::EditMoves, 0, 0},
          Case{Creator::ChooseAnimation, Move::Custom00, 9}, Case{Creator::ChooseAnimation, Move::Taunt, 0},
          Case{Creator::RecordMotion, Move::Custom00, 0}, Case{Creator::EditCostume, 0, 0},
          Case{Creator::ChooseClothing, 0, 0}, Case{Creator::ChooseColour, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase);
        makeCreator();
        creator.fighter.config = damaged;
        creator.backup = damaged;
        creator.phase = c.phase;
        creator.editMove = c.editMove;
        creator.editCloth = 0;
        creator.categorySelection = c.categorySelection;
        for (int move : {Move::Stand, Move::Crouch, Move::Custom00, Move::Custom01}) {
            creator.moveSelection = 3 * move;
            creator.movePage = move >= Move::Custom00;
            for (int i = 0; i < 3; i++)
                frame();
        }
    }
    // Test mode on the damaged fighter.
    makeCreator();
    creator.fighter.config = damaged;
    creator.testMode = true;
    for (int i = 0; i < 5; i++)
        frame({press(Key::Up)});

    clothing.swap(g::save.clothingCache);
    g::save.animationCache.erase("fixEmpty");
    g::save.animationCache.erase("fixEmptyStand");
    EXPECT_EQ(saveFolder(), (std::vector<std::string>{"addressService"})) << "nothing was saved";
    EXPECT_EQ(timesPlayed("error"), 0);
}

TEST_F(CreatorFailure, AnEmptyCategoryOffersOnlyTheCommandRows) {
    makeCreator();
    creator.editMove = Move::Custom00;
    creator.categorySelection = 9; // AirGrab: nothing of that kind in the store
    const std::vector<Menu::Option> options = creator.getAnimationOptions();
    ASSERT_EQ(options.size(), 6u);
    EXPECT_EQ(options[0].kind, 0);
    EXPECT_EQ(options[1].kind, 0);
    EXPECT_EQ(options[2].id, Creator::Remove);
    EXPECT_EQ(options[4].id, Creator::Back);
}

TEST_F(CreatorFailure, TheMouseDrivesASeatWithoutAController) {
    g::save.buttonConfigs[2] = Button::Config(); // no controller
    g::save.playerConfigs[6] = stance;
    makeCreator(4, 2);
    const Rectangle d = creator.getDiv();
    const float cell = d.w / 5;
    // Click on slot 6: second row, second column.
    g::input.prepEvents();
    g::input.mousePosition = {d.x + 1.5f * cell, d.y + 64 + 32};
    sf::Event click{};
    click.type = sf::Event::MouseButtonPressed;
    click.mouseButton.button = sf::Mouse::Left;
    g::input.processEvent(click);
    g::video.clear();
    creator.update();
    g::video.display();
    EXPECT_EQ(creator.phase, Creator::Modify);
    EXPECT_EQ(creator.saveSlot, 6);

    // A custom slot's motion cannot be recorded without buttons: it stays empty and the
    // column goes back to the move list instead of waiting for ever.
    creator.phase = Creator::RecordMotion;
    creator.editMove = Move::Custom00;
    creator.fighter.config.motions[Move::Custom00] = "";
    frame();
    EXPECT_EQ(creator.phase, Creator::EditMoves);
    EXPECT_EQ(creator.fighter.config.motions[Move::Custom00], "");
}

} // namespace
} // namespace creator_test
