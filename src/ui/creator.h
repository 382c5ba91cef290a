#pragma once
// The fighter creator: one player's column of the character select, where a saved fighter is
// picked from a grid, edited (moves, motions, costume, colours), tried out, saved back to its
// slot and confirmed. It is an immediate-mode screen: update() reads input, changes phase and
// draws in one call per frame; everything it remembers lives in these public fields so that the
// character select can keep creators by value in a vector.

#include "fight/player.h"
#include "platform/math.h"
#include "ui/menu.h"
#include "ui/toast.h"

#include <cstdint>
#include <vector>

class Creator {
public:
    // The screen the column shows; test mode overlays Modify without changing it.
    enum Phase : int {
        ChooseSlot,
        Modify,
        EditMoves,
        ChooseAnimation,
        RecordMotion,
        EditCostume,
        ChooseClothing,
        ChooseColour,
        EditName,
    };

    // Command ids of the creator's menus; ids 0 and above are slots, indices or plain entries.
    enum Command : int {
        Save = -1,
        Remove = -2,
        Cancel = -3,
        Back = -3,
        Test = -5,
        AnimationEntry = -5,
        MoveList = -6,
        Confirm = -7,
        Costume = -8,
        Add = -9,
        Name = -10,
    };

    static constexpr int PointBudget = 30;
    static constexpr int SlotCount = 30;

    Player fighter;
    bool testMode = false;
    bool ready = false;
    bool cancelled = false;
    int playerCount = 0;
    int slotSelection = 0;
    int menuSelection = 0;
    int moveSelection = 0;
    int movePage = 0;
    int animationSelection = 0;
    int categorySelection = 0;
    int clothSelection = 0;
    int clothingSelection = 0;
    int saveSlot = 0;
    int editMove = 0;
    int editCloth = 0;
    Player::Config backup;
    int phase = ChooseSlot;
    // The column's message line: what Save and Confirm did, or why they refused.
    Toast toast;
    // The fighter whose clashing motions Save last warned about: saving it again keeps them.
    Player::Config warnedBeforeSave;
    // Per slot of the grid, the mark it carries ("" for none); worked out when the grid is
    // entered rather than every frame, since it looks up every move of every slot.
    std::vector<std::string> gridMarks;

    Creator();

    void update();

    Rectangle getDiv() const;
    Rectangle getPlayerDiv() const;
    Rectangle getMenuDiv() const;
    Rectangle getSubMenuDiv() const;

    std::vector<Menu::Option> getPlayerConfigOptions() const;
    std::vector<Menu::Option> getModificationOptions() const;
    std::vector<Menu::Option> getConfigMoves() const;
    std::vector<Menu::Option> getAnimationOptions() const;
    std::vector<Menu::Option> getConfigClothes() const;
    std::vector<Menu::Option> getClothingOptions() const;

    void drawPlayerPoints(Rectangle rect) const;
    void drawMoveProperties(Rectangle rect) const;

    // Where the slot grid ends and the highlighted fighter is shown whole below it.
    Rectangle getGridDiv() const;
    Rectangle getOverviewDiv() const;
    // The message line, above the hint bar and the computer row at the bottom of the column.
    Rectangle getToastDiv() const;
    // The fighter of `slot` whole, with its name, points and custom moves with their motions,
    // and what keeps it from fighting.
    void drawOverview(Rectangle rect, int slot) const;
    // The keys of the screen the column shows, for the hint bar: "J choose, O back".
    std::string getHints() const;

    // Wall-clock milliseconds that drive the pulses and the looping list previews. Tests and
    // benchmarks may replace it to freeze time.
    static int64_t (*timeSource)();
    static int64_t systemMilliseconds();

private:
    void updateTestMode();
    void updateChooseSlot();
    void updateModify();
    void updateEditMoves();
    void updateChooseAnimation();
    void updateRecordMotion();
    void updateEditCostume();
    void updateChooseClothing();
    void updateChooseColour();
    void updateEditName();
    // What the highlighted slot of the grid holds and why it cannot fight, when it cannot.
    void reportSlot(int slot);
    // Marks the grid's slots whose fighter cannot fight or whose file is damaged or lost.
    static std::vector<std::string> findGridMarks();
    void drawGridMarks(Rectangle grid) const;
    // Where the frame data would be: the slot's move is named but its file is gone.
    void drawMissingMove(Rectangle rect, int slot) const;
    // A confirmed fighter: framed, with "READY" and how to take it back; no test read-out.
    void drawReady() const;
    // After a recording: the motion as the matcher sees it, and any clash with another slot.
    void finishMotion();

    // The two recurring steps: the fighter framed in the top half, and one step of the fighter
    // with no other fighters.
    void preview();
    void advance();
    // Runs the modify menu's chosen command.
    void runCommand(int id);
    // Save: refused over the budget, warned once about clashing motions, then written.
    void trySave();
    // A refusal: the message line, standard error and the error sound.
    void refuse(const std::string& why);
    // True when the working configuration has every move a match needs; otherwise says on
    // standard error what is missing.
    bool canFight();
    // Writes the working configuration to its slot; false (and the old file kept) on failure.
    bool saveToSlot();
    // The widgets' player index: the seat, kept within the four widget memories.
    int widgetPlayer() const;
    // The valid categories of the edited slot and the one the player stepped to.
    int currentCategory() const;
};
