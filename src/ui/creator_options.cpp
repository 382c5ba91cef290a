// The option lists of the creator's screens, rebuilt on every call from the store and the
// working configuration, so that they never show a stale fighter.
#include "ui/creator.h"

#include "model/base_fighter.h"
#include "services/save.h"
#include "ui/creator_tools.h"

#include <string>
#include <utility>

namespace {
// A text option in the menu font unless another font is given.
Menu::Option text(int id, std::string string, const char* font = CreatorTools::MenuFont) {
    return Menu::Option(id, std::move(string), font);
}

// Adds `columns` default-constructed options as filler cells, so the next entries start a fresh
// row of the table.
void blankRow(std::vector<Menu::Option>& options, int columns) {
    for (int i = 0; i < columns; i++)
        options.emplace_back();
}
} // namespace

std::vector<Menu::Option> Creator::getPlayerConfigOptions() const {
    std::vector<Menu::Option> options;
    options.reserve(SlotCount);
    // The base fighter is built once, outside the loop, for comparison against each slot.
    const Player::Config base = BaseFighter::make();
    for (int slot = 0; slot < SlotCount; slot++) {
        Player portrait;
        portrait.setConfig(g::save.getPlayerConfig(slot));
        // A slot never saved holds the base fighter: it reads as such, not as one more face.
        if (portrait.config == base) {
            options.push_back(text(slot, "new fighter"));
            continue;
        }
        // Framed on the head: the preview grows this by 16 world units on every side.
        const Vector2 head = portrait.getSkeleton().getJoint(0);
        // A 1x1 framing rectangle centred on joint 0; the option's id is the slot number.
        options.emplace_back(slot, std::move(portrait), Rectangle{head.x - 0.5f, head.y - 0.5f, 1, 1});
    }
    return options;
}

std::vector<Menu::Option> Creator::getModificationOptions() const {
    std::vector<Menu::Option> options;
    options.push_back(text(Confirm, "Confirm"));
    // A blank entry after Confirm sets it apart from the other commands.
    options.emplace_back();
    options.push_back(text(Costume, "Costume"));
    options.push_back(text(MoveList, "MoveList"));
    options.push_back(text(Name, "Name"));
    options.push_back(text(Test, "Test"));
    options.push_back(text(Save, "Save"));
    options.push_back(text(Cancel, "Cancel"));
    return options;
}

std::vector<Menu::Option> Creator::getConfigMoves() const {
    // Page 1 lists the custom moves Custom00 to Custom24; any other page value lists Crouch to
    // Taunt.
    const bool custom = movePage == 1;
    const int first = custom ? Move::Custom00 : Move::Crouch;
    const int last = custom ? Move::Custom24 : Move::Taunt;
    std::vector<Menu::Option> options;
    // Three cells per row: one row per move, plus the blank row and the BACK row.
    options.reserve(static_cast<size_t>(last - first + 3) * 3);
    for (int slot = first; slot <= last; slot++) {
        options.push_back(text(slot, Move::String[slot]));
        // Every cell of a row carries the move's slot id, so picking any of them selects that
        // move.
        options.push_back(text(slot, fighter.config.motions[slot], CreatorTools::MotionFont));
        const std::string& move = fighter.config.moves[slot];
        // An empty move name is not flagged; only a named animation the store cannot find is.
        const bool gone = !move.empty() && !g::save.getAnimation(move);
        options.push_back(text(slot, gone ? move + " (missing)" : move));
    }
    // After a blank row, BACK takes the first cell and two blanks fill out the row.
    blankRow(options, 3);
    options.push_back(text(Back, "BACK"));
    blankRow(options, 2);
    return options;
}

std::vector<Menu::Option> Creator::getAnimationOptions() const {
    std::vector<Menu::Option> options;
    const int category = currentCategory();
    // With no current category or an edited move out of range, only REMOVE and BACK are listed.
    if (category >= 0 && editMove >= 0 && editMove < Move::Total) {
        const int64_t t = timeSource();
        for (const std::string& name : g::save.getAnimationsByFilter({category})) {
            const Animation* animation = g::save.getAnimation(name);
            // Each preview is a copy of the working fighter with the candidate swapped into the
            // edited move, looping on the shared time.
            Player shown = fighter;
            shown.config.moves[editMove] = name;
            shown.animations[editMove] = animation;
            shown.state.moveIndex = editMove;
            // An animation without frames keeps the frame that was copied from the fighter.
            if (animation && animation->getFrameCount() >= 1)
                shown.state.moveFrame = CreatorTools::loopFrame(t, animation->getFrameCount());
            // Pairs of cells: the name with the AnimationEntry id, then the preview with id 0.
            options.push_back(text(AnimationEntry, name));
            // An empty framing rectangle frames the fighter's own bounding box.
            options.emplace_back(0, std::move(shown), Rectangle{});
        }
    }
    blankRow(options, 2);
    // REMOVE is offered only for move slots after Taunt.
    if (editMove > Move::Taunt) {
        options.push_back(text(Remove, "REMOVE"));
        blankRow(options, 1);
    }
    options.push_back(text(Back, "BACK"));
    blankRow(options, 1);
    return options;
}

std::vector<Menu::Option> Creator::getConfigClothes() const {
    std::vector<Menu::Option> options;
    const std::vector<Player::Config::Cloth>& clothes = fighter.config.clothes;
    options.reserve(clothes.size() + 3);
    // Ids are indices into the clothes vector.
    for (size_t i = 0; i < clothes.size(); i++)
        options.push_back(text(static_cast<int>(i), clothes[i].name));
    options.emplace_back();
    options.push_back(text(Add, "ADD"));
    options.push_back(text(Back, "BACK"));
    return options;
}

std::vector<Menu::Option> Creator::getClothingOptions() const {
    std::vector<Menu::Option> options;
    for (const std::string& name : g::save.getClothingList())
        options.push_back(text(0, name));
    options.emplace_back();
    options.push_back(text(Remove, "REMOVE"));
    options.push_back(text(Back, "BACK"));
    return options;
}
