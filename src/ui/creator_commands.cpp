// What the creator's commands do and what they say: Save and Confirm with their refusals, the
// end of a recording, the slot picked in the grid, and the keys of each screen.
#include "ui/creator.h"

#include "model/base_fighter.h"
#include "model/motion_rules.h"
#include "services/save.h"
#include "ui/creator_tools.h"
#include "ui/hint_bar.h"
#include "ui/training.h"

#include <string>
#include <vector>

namespace {
std::string joined(const std::vector<std::string>& parts) {
    std::string line;
    for (std::size_t i = 0; i < parts.size(); i++)
        line += (i ? ", " : "") + parts[i];
    return line;
}

std::string pointsOf(int points) {
    return std::to_string(points) + " / " + std::to_string(Creator::PointBudget) + " points";
}
} // namespace

void Creator::refuse(const std::string& why) {
    toast.show(why, Toast::Failed);
    CreatorTools::tellStderr("skirmora: player " + std::to_string(fighter.seat + 1) + ": " + why);
    CreatorTools::playSound("error");
}

void Creator::runCommand(int id) {
    const int points = fighter.config.calculatePoints(g::save.animationSource);
    switch (id) {
    case Confirm:
        if (points > PointBudget) {
            refuse("Cannot confirm: " + pointsOf(points) + ", over the budget");
        } else if (canFight()) {
            ready = true;
            testMode = true;
            toast.framesLeft = 0; // the READY band says it; an old refusal no longer holds
        }
        break;
    case Costume:
        phase = EditCostume;
        break;
    case MoveList:
        phase = EditMoves;
        break;
    case Name:
        phase = EditName;
        break;
    case Test:
        // The fighter as it is being built, in training against the dummy; back here after.
        Training::fromCreator(fighter.config, fighter.seat);
        break;
    case Save:
        trySave();
        break;
    case Cancel:
        // The edits stay until the grid reloads the highlighted slot on the next frame.
        phase = ChooseSlot;
        break;
    default:
        break;
    }
}

bool Creator::canFight() {
    const std::vector<std::string> missing =
        BaseFighter::whatIsMissing(fighter.config, g::save.animationSource);
    if (missing.empty()) return true;
    CreatorTools::tellStderr("skirmora: player " + std::to_string(fighter.seat + 1) +
                             "'s fighter cannot fight: " + joined(missing));
    toast.show("Cannot confirm: " + joined(missing), Toast::Failed);
    CreatorTools::playSound("error");
    return false;
}

void Creator::trySave() {
    const int points = fighter.config.calculatePoints(g::save.animationSource);
    if (points > PointBudget) {
        refuse("not saved: " + pointsOf(points) + ", over the budget");
        return;
    }
    // Clashes the new motions bring: a slot's move or motion that differs from the saved fighter.
    // What was saved before was warned of then.
    const Player::Config saved = g::save.getPlayerConfig(saveSlot);
    const auto changed = [&](int slot) {
        return fighter.config.motions[slot] != saved.motions[slot] || fighter.config.moves[slot] != saved.moves[slot];
    };
    std::vector<MotionRules::Clash> clashes;
    for (const MotionRules::Clash& clash : MotionRules::allClashes(fighter.config, g::save.animationSource))
        if (changed(clash.slot) || changed(clash.other)) clashes.push_back(clash);
    // Clashing motions are the player's choice to make, but not one to make unknowingly.
    if (!clashes.empty() && !(warnedBeforeSave == fighter.config)) {
        warnedBeforeSave = fighter.config;
        std::string line = MotionRules::describe(fighter.config, clashes.front());
        if (clashes.size() > 1) line += " (and " + std::to_string(clashes.size() - 1) + " more)";
        toast.show(line + ". Save again to keep it", Toast::Warning);
        return;
    }
    if (!saveToSlot()) {
        refuse("not saved: save/player" + std::to_string(saveSlot) + ".json could not be written");
        return;
    }
    toast.show("Saved to slot " + std::to_string(saveSlot + 1), Toast::Done);
}

bool Creator::saveToSlot() {
    if (saveSlot < 0 || saveSlot >= SlotCount) return false;
    return g::save.savePlayerConfig(saveSlot, fighter.config);
}

void Creator::finishMotion() {
    std::string& motion = fighter.config.motions[editMove];
    motion = MotionRules::finishRecording(motion);
    // Only neutral was entered: the recorder waits for a real motion.
    if (motion.empty()) return;
    phase = EditMoves;
    const std::vector<MotionRules::Clash> clashes =
        MotionRules::clashesOf(fighter.config, editMove, g::save.animationSource);
    if (clashes.empty())
        toast.show(std::string(Move::String[editMove]) + ": " + motion, Toast::Done);
    else
        toast.show(MotionRules::describe(fighter.config, clashes.front()), Toast::Warning);
}

void Creator::reportSlot(int slot) {
    if (slot < 0 || slot >= SlotCount) return;
    const std::string& problem = g::save.slotProblems[static_cast<size_t>(slot)];
    const std::vector<std::string> missing =
        BaseFighter::whatIsMissing(fighter.config, g::save.animationSource);
    // The store said so on standard error when it read the file.
    if (!problem.empty())
        toast.show("save/player" + std::to_string(slot) + ".json: " + problem, Toast::Failed);
    else if (!missing.empty()) {
        CreatorTools::tellStderr("skirmora: slot " + std::to_string(slot + 1) + " cannot fight: " + joined(missing));
        toast.show("Cannot fight yet: " + joined(missing), Toast::Warning);
    }
}

std::string Creator::getHints() const {
    const int seat = fighter.seat;
    const auto key = [seat](int button) { return HintBar::keyOf(seat, button); };
    if (!CreatorTools::seatHasController(seat)) return "click to choose";
    const std::string choose = key(Button::B) + " choose, " + key(Button::D) + " back";
    if (testMode)
        return ready ? key(Button::Taunt) + " take it back" : key(Button::Taunt) + " leave the test";
    switch (phase) {
    case ChooseSlot:
        return key(Button::Up) + "/" + key(Button::Left) + "/" + key(Button::Down) + "/" + key(Button::Right) +
               " pick, " +
               key(Button::B) + " choose, " + key(Button::D) + " leave";
    case EditMoves:
        return key(Button::Left) + "/" + key(Button::Right) + " page, " + choose;
    case ChooseAnimation:
        return key(Button::Left) + "/" + key(Button::Right) + " category, " + choose;
    case RecordMotion:
        return "enter the motion, then let go";
    case ChooseColour:
        return key(Button::Up) + "/" + key(Button::Down) + " colour, " + key(Button::Left) + "/" +
               key(Button::Right) + " amount, " + choose;
    case EditName:
        return key(Button::B) + " type the key, Enter: done, " + key(Button::D) + " cancel";
    default:
        return choose;
    }
}
