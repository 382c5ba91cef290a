// The creator's frame: test mode and the eight phases, each reading its widget's result and
// moving to the next screen. The option lists and the drawings live in files of their own.
#include "ui/creator.h"

#include "input/seat_input.h"
#include "model/base_fighter.h"
#include "services/save.h"
#include "ui/creator_tools.h"
#include "ui/input_widgets.h"

#include <SFML/Graphics/Color.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <utility>

// Milliseconds since the system clock's epoch; this is the default timeSource.
int64_t Creator::systemMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A plain function pointer, so a frozen clock can be swapped in. The clothing pulse and the move
// previews below read time only through it.
int64_t (*Creator::timeSource)() = &Creator::systemMilliseconds;

Creator::Creator() = default;

// Test mode takes the whole frame and skips the phase switch. Otherwise the current phase's
// handler runs, and an unknown phase value falls back to ChooseSlot without drawing that frame.
void Creator::update() {
    // The working configuration may have changed since the last frame (an edit, the grid, the
    // character select): the fighter's resolved animations and clothing must follow it.
    fighter.resolveMoves();
    if (testMode) {
        updateTestMode();
        return;
    }
    switch (phase) {
    case ChooseSlot:
        updateChooseSlot();
        break;
    case Modify:
        updateModify();
        break;
    case EditMoves:
        updateEditMoves();
        break;
    case ChooseAnimation:
        updateChooseAnimation();
        break;
    case RecordMotion:
        updateRecordMotion();
        break;
    case EditCostume:
        updateEditCostume();
        break;
    case ChooseClothing:
        updateChooseClothing();
        break;
    case ChooseColour:
        updateChooseColour();
        break;
    case EditName:
        updateEditName();
        break;
    default:
        phase = ChooseSlot;
        break;
    }
}

void Creator::preview() {
    const Rectangle bounds = fighter.getRealBoundingBox();
    Menu::renderPlayer(fighter, bounds, getPlayerDiv());
}

void Creator::advance() {
    // Alone in the column: no partner, target or hit, so only the stage limit holds it.
    fighter.advanceFrame({});
}

int Creator::widgetPlayer() const {
    return CreatorTools::widgetPlayer(fighter.seat);
}

void Creator::updateTestMode() {
    // Pinning x to 0 every frame keeps the fighter in the same place however far its moves would
    // carry it.
    fighter.state.position.x = 0;
    fighter.input = SeatInput::read(fighter.seat);
    advance();
    const Rectangle bounds = fighter.getRealBoundingBox();
    Menu::renderPlayer(fighter, bounds, getDiv());
    if (ready)
        drawReady();
    else
        drawMoveProperties(getSubMenuDiv());
    toast.draw(getToastDiv());
    // A taunt in the newest input leaves test mode and clears ready. The phase was never changed,
    // so the column returns to the screen test mode covered.
    if (fighter.state.inputHistory[0].Taunt) {
        testMode = false;
        ready = false;
    }
}

void Creator::updateChooseSlot() {
    std::vector<Menu::Option> options = getPlayerConfigOptions();
    const std::vector<int> ids = CreatorTools::idsOf(options);
    const Rectangle grid = getGridDiv();
    // The branches below read 0 as a choice and 1 as back; the highlight is kept in slotSelection.
    const int r = Menu::Table(std::move(options), 5, false, &slotSelection, widgetPlayer(), grid, 64);
    // Marks are computed only when the list is empty, and they are cleared again when a slot is
    // chosen.
    if (gridMarks.empty()) gridMarks = findGridMarks();
    drawGridMarks(grid);
    const int slot = CreatorTools::idAt(ids, slotSelection);
    // The fighter follows the highlight: unsaved edits are dropped here on purpose.
    fighter.config = g::save.getPlayerConfig(slot);
    fighter.resolveMoves();
    drawOverview(getOverviewDiv(), slot);
    toast.draw(getToastDiv());
    // Choosing a slot makes it the save target and opens Modify on it.
    if (r == 0) {
        saveSlot = slot;
        phase = Modify;
        reportSlot(slot);
        gridMarks.clear(); // a save may change them before the grid shows again
    } else if (r == 1) {
        // Backing out of the grid only sets cancelled; the phase stays ChooseSlot.
        cancelled = true;
    }
}

void Creator::updateModify() {
    preview();
    advance();
    drawPlayerPoints(getSubMenuDiv());
    const Rectangle top = getPlayerDiv();
    const std::string name = fighter.config.getName();
    Menu::renderText(name.empty() ? "Slot " + std::to_string(saveSlot + 1) : name, CreatorTools::MenuFont,
                     sf::Color::White, {top.x + 8, top.y + 28, top.w - 16, 34}, 0);
    // backup is refreshed every frame here, so a later phase that restores it returns to the
    // configuration as it stood when Modify was left.
    backup = fighter.config;
    const std::vector<Menu::Option> options = getModificationOptions();
    const int r = Menu::List(options, &menuSelection, widgetPlayer(), getMenuDiv(), Menu::fontHeight);
    toast.draw(getToastDiv());
    if (r == 1)
        phase = ChooseSlot;
    else if (r == 0)
        runCommand(CreatorTools::idAt(CreatorTools::idsOf(options), menuSelection));
}

void Creator::updateEditMoves() {
    backup = fighter.config;
    preview();
    std::vector<Menu::Option> options = getConfigMoves();
    const std::vector<int> ids = CreatorTools::idsOf(options);
    // A move whose file is gone says so where its frame data would be.
    const int shown = CreatorTools::idAt(ids, moveSelection);
    // Only a named move whose animation lookup fails counts as missing; an empty slot shows the
    // normal properties.
    if (shown >= 0 && shown < Move::Total && !fighter.config.moves[shown].empty() &&
        !g::save.getAnimation(fighter.config.moves[shown]))
        drawMissingMove(getSubMenuDiv(), shown);
    else
        drawMoveProperties(getSubMenuDiv());
    drawPlayerPoints(getSubMenuDiv());

    const int player = widgetPlayer();
    if (CreatorTools::seatPressed(fighter.seat, Button::Left)) movePage -= 1;
    if (CreatorTools::seatPressed(fighter.seat, Button::Right)) movePage += 1;
    // Two pages that wrap: Left from page 0 gives 1, and Right from page 1 gives 0.
    if (movePage < 0) movePage = 1;
    if (movePage > 1) movePage = 0;

    const Rectangle m = getMenuDiv();
    // The page title takes the top sixteenth of the menu area, and the table takes the rest.
    const float titleHeight = m.h / 16;
    const std::string pageName = movePage == 0 ? "Stance" : "Custom Moves";
    Menu::renderText("< " + pageName + " >", CreatorTools::MenuFont, sf::Color::White,
                     {m.x, m.y, m.w, titleHeight}, 0);

    const int r = Menu::Table(std::move(options), 3, true, &moveSelection, player,
                              {m.x, m.y + titleHeight, m.w, m.h - titleHeight}, Menu::fontHeight);
    const int id = CreatorTools::idAt(ids, moveSelection);
    toast.draw(getToastDiv());

    // Resets the fighter to standing before advance. The highlighted move, if it has frames, then
    // overrides moveIndex and moveFrame, with the frame derived from the clock and the frame
    // count.
    fighter.setMove(Move::Stand, true);
    advance();
    // The highlighted move loops in the next frame's preview and properties.
    if (id >= 0 && id < Move::Total) {
        if (const Animation* animation = g::save.getAnimation(fighter.config.moves[id])) {
            const int frames = animation->getFrameCount();
            if (frames > 0) {
                fighter.state.moveIndex = id;
                fighter.state.moveFrame = CreatorTools::loopFrame(timeSource(), frames);
            }
        }
    }

    // A back press on the table and choosing the Back entry both return to Modify.
    if (r == 1 || (r == 0 && id == Back)) {
        phase = Modify;
    } else if (r == 0 && id >= 0 && id < Move::Total) {
        backup = fighter.config;
        editMove = id;
        // Clears the move and its motion before ChooseAnimation, which assigns the move again
        // live; backup keeps the old values for Back.
        fighter.config.moves[id].clear();
        fighter.config.motions[id].clear();
        phase = ChooseAnimation;
    }
}

int Creator::currentCategory() const {
    // An out-of-range categorySelection falls back to the first category. Returns −1 when the slot
    // allows no category.
    const std::vector<int> categories = Move::getValidCategories(editMove);
    if (categories.empty()) return -1;
    const int index = categorySelection >= 0 && categorySelection < static_cast<int>(categories.size())
                          ? categorySelection
                          : 0;
    return categories[index];
}

void Creator::updateChooseAnimation() {
    const int count = static_cast<int>(Move::getValidCategories(editMove).size());
    if (CreatorTools::seatPressed(fighter.seat, Button::Left)) categorySelection -= 1;
    if (CreatorTools::seatPressed(fighter.seat, Button::Right)) categorySelection += 1;
    // Wraps both ways: with three categories, Left from 0 gives 2, and Right from 2 gives 0.
    if (categorySelection < 0) categorySelection = count - 1;
    if (categorySelection >= count) categorySelection = 0;

    const Rectangle d = getDiv();
    // Splits the area into sixteenths: the points bar, then the category name, then the table in
    // the remaining fourteen.
    const float a = d.h / 16;
    const Rectangle stripA{d.x, d.y, d.w, a};
    const Rectangle stripB{d.x, d.y + a, d.w, a};
    const Rectangle areaC{d.x, d.y + 2 * a, d.w, d.h - 2 * a};
    const int category = currentCategory();
    if (category >= 0)
        Menu::renderText(std::string("< ") + MoveCategory::String[category] + " >", CreatorTools::MenuFont,
                         sf::Color::White, stripB, 0);
    drawPlayerPoints(stripA);

    std::vector<Menu::Option> options = getAnimationOptions();
    const std::vector<int> ids = CreatorTools::idsOf(options);
    const std::vector<std::string> texts = CreatorTools::textsOf(options);
    const int r = Menu::Table(std::move(options), 2, true, &animationSelection, widgetPlayer(), areaC, 128);
    const int id = CreatorTools::idAt(ids, animationSelection);
    // The table has already been drawn at this point, so an out-of-range editMove still shows it
    // for one frame before returning to EditMoves.
    if (editMove < 0 || editMove >= Move::Total) {
        phase = EditMoves;
        return;
    }

    // Live assignment: the points bar prices the highlighted animation against the backup.
    std::string& move = fighter.config.moves[editMove];
    // Only an AnimationEntry writes a name; while a command entry is highlighted, the move stays
    // empty.
    move = id == AnimationEntry ? CreatorTools::textAt(texts, animationSelection) : std::string();

    if (r == 1 || (r == 0 && id == Back)) {
        // Back restores the whole backup, undoing both the live assignment and the clearing done
        // on entry.
        fighter.config = backup;
        phase = EditMoves;
    } else if (r == 0 && id == Remove) {
        move.clear();
        fighter.config.motions[editMove].clear();
        phase = EditMoves;
    } else if (r == 0 && id == AnimationEntry) {
        // Choosing an animation starts a fresh motion for the slot.
        fighter.config.motions[editMove].clear();
        phase = RecordMotion;
    }
}

void Creator::updateRecordMotion() {
    const Rectangle d = getDiv();
    const float a = d.h / 16;
    drawPlayerPoints({d.x, d.y, d.w, a});
    if (editMove < 0 || editMove >= Move::Total) {
        phase = EditMoves;
        return;
    }
    std::string& motion = fighter.config.motions[editMove];
    // A stance slot has no motion. Nor can a seat without a controller record one: the mouse
    // alone could never end the recording, so the slot keeps an empty motion.
    if (editMove < Move::Custom00 || !CreatorTools::seatHasController(fighter.seat)) {
        motion.clear();
        phase = EditMoves;
        return;
    }
    const int r = Menu::Motion(&motion, widgetPlayer(), {d.x, d.y + 2 * a, d.w, d.h - 2 * a});
    // Only a result of 0 ends the recording; any other result stays in RecordMotion.
    if (r == 0) finishMotion();
}

void Creator::updateEditCostume() {
    preview();
    advance();
    const std::vector<Menu::Option> options = getConfigClothes();
    const int r = Menu::List(options, &clothSelection, widgetPlayer(), getMenuDiv(), Menu::fontHeight);
    const int id = CreatorTools::idAt(CreatorTools::idsOf(options), clothSelection);
    std::vector<Player::Config::Cloth>& clothes = fighter.config.clothes;
    if (r == 1 || (r == 0 && id == Back)) {
        phase = Modify;
    } else if (r == 0 && id == Add) {
        backup = fighter.config;
        // A new piece starts unnamed and mid grey at the end of the list. backup was taken before
        // the push, so Back removes the piece again.
        clothes.push_back({"", 128, 128, 128});
        editCloth = static_cast<int>(clothes.size()) - 1;
        phase = ChooseClothing;
    } else if (r == 0 && id >= 0 && id < static_cast<int>(clothes.size())) {
        editCloth = id;
        backup = fighter.config;
        // The list opens on the piece itself, so that choosing it again only recolours it.
        const std::vector<std::string> items = g::save.getClothingList();
        const auto worn = std::find(items.begin(), items.end(), clothes[id].name);
        // When the worn piece's name is not in the list, clothingSelection keeps its last value.
        if (worn != items.end()) clothingSelection = static_cast<int>(worn - items.begin());
        phase = ChooseClothing;
    }
}

void Creator::updateChooseClothing() {
    std::vector<Player::Config::Cloth>& clothes = fighter.config.clothes;
    if (editCloth < 0 || editCloth >= static_cast<int>(clothes.size())) {
        phase = EditCostume;
        return;
    }
    preview();
    advance();
    std::vector<Menu::Option> options = getClothingOptions();
    const std::vector<int> ids = CreatorTools::idsOf(options);
    const std::vector<std::string> texts = CreatorTools::textsOf(options);
    const int r =
        Menu::List(std::move(options), &clothingSelection, widgetPlayer(), getMenuDiv(), Menu::fontHeight);
    const int id = CreatorTools::idAt(ids, clothingSelection);

    Player::Config::Cloth& cloth = clothes[editCloth];
    // Any highlighted item with a non-negative id is worn while highlighted; command entries leave
    // the piece as it is.
    if (id >= 0) {
        // Try-on: the item in a pulsing pink, so it shows against any skin and colour.
        cloth.name = CreatorTools::textAt(texts, clothingSelection);
        const double t = static_cast<double>(timeSource());
        // The pulse period is 720 ms: red stays at 255 while green and blue swing between 0 and
        // 100.
        const int p = static_cast<int>(50 + 50 * std::sin(std::numbers::pi * t / 360));
        cloth.r = 255;
        cloth.g = p;
        cloth.b = p;
    }

    if (r == 1 || (r == 0 && id == Back)) {
        fighter.config = backup;
        phase = EditCostume;
    } else if (r == 0 && id == Remove) {
        // Remove erases the piece from the working configuration only; backup still holds it.
        clothes.erase(clothes.begin() + editCloth);
        phase = EditCostume;
    } else if (r == 0 && id >= 0) {
        // A piece that existed before gets its old colour back from backup. A new one, beyond the
        // end of backup's clothes, gets a random colour.
        if (editCloth < static_cast<int>(backup.clothes.size())) {
            const Player::Config::Cloth& before = backup.clothes[editCloth];
            cloth.r = before.r;
            cloth.g = before.g;
            cloth.b = before.b;
        } else {
            cloth.r = std::rand() % 256;
            cloth.g = std::rand() % 256;
            cloth.b = std::rand() % 256;
        }
        phase = ChooseColour;
    }
}

void Creator::updateChooseColour() {
    preview();
    advance();
    std::vector<Player::Config::Cloth>& clothes = fighter.config.clothes;
    if (editCloth < 0 || editCloth >= static_cast<int>(clothes.size())) {
        phase = EditCostume;
        return;
    }
    Player::Config::Cloth& cloth = clothes[editCloth];
    sf::Color colour(static_cast<sf::Uint8>(cloth.r), static_cast<sf::Uint8>(cloth.g),
                     static_cast<sf::Uint8>(cloth.b), 255);
    const sf::Color shown = colour;
    // A result of 0 returns to the costume list and 1 returns to the clothing list; both keep the
    // edited channels.
    const int result = Menu::ColorPicker(&colour, widgetPlayer(), getMenuDiv());
    // Only an edited channel is written back: a stored 300 draws as 44 but stays 300 untouched.
    if (colour.r != shown.r) cloth.r = colour.r;
    if (colour.g != shown.g) cloth.g = colour.g;
    if (colour.b != shown.b) cloth.b = colour.b;
    if (result == 0)
        phase = EditCostume;
    else if (result == 1)
        phase = ChooseClothing;
}

void Creator::updateEditName() {
    preview();
    advance();
    const Rectangle m = getMenuDiv();
    std::string& name = fighter.config.name;
    // The placeholder shows only while the name is empty, drawn under the text widget at the top
    // of the same area.
    if (name.empty())
        Menu::renderText("(no name)", CreatorTools::MenuFont, sf::Color(150, 150, 150), {m.x, m.y, m.w, 30}, -1);
    const int r = Menu::Text(&name, widgetPlayer(), m);
    // Typed text is cut back to MaxNameSize every frame, so the name can never stay longer than
    // that.
    if (name.size() > Player::Config::MaxNameSize) name.resize(Player::Config::MaxNameSize);
    // Choosing the name returns to Modify and reports it in the toast; the name is written to the
    // slot only by a later Save.
    if (r == Menu::Chosen) {
        phase = Modify;
        const std::string shown = fighter.config.getName();
        toast.show(shown.empty() ? "No name: the grid shows the slot" : "Named " + shown + " (Save keeps it)",
                   Toast::Done);
    } else if (r == Menu::Back || CreatorTools::seatPressed(fighter.seat, Button::D)) {
        // The on-screen keyboard has its own Cancel; D backs out as everywhere else.
        fighter.config = backup;
        phase = Modify;
    }
}
