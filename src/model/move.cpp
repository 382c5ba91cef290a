/*
 * Holds the name tables for move slots and animation categories, and which categories may fill a
 * slot.
 */
#include "model/move.h"

// Indexed by slot value, with "Total" as a last entry. base_fighter uses the stance entries as
// animation names.
const char* const Move::String[Move::Total + 1] = {
    "Crouch",        "Stand",      "WalkForwards", "WalkBackwards", "Jump",       "JumpForwards",
    "JumpBackwards", "StandBlock", "CrouchBlock",  "CrouchCombo",   "StandCombo", "JumpCombo",
    "KnockDown",     "GetUp",      "TagIn",        "TagOut",        "Taunt",      "Custom00",
    "Custom01",      "Custom02",   "Custom03",     "Custom04",      "Custom05",   "Custom06",
    "Custom07",      "Custom08",   "Custom09",     "Custom10",      "Custom11",   "Custom12",
    "Custom13",      "Custom14",   "Custom15",     "Custom16",      "Custom17",   "Custom18",
    "Custom19",      "Custom20",   "Custom21",     "Custom22",      "Custom23",   "Custom24",
    "Total"};

const char* const MoveCategory::String[MoveCategory::Total + 1] = {
    "Crouch",        "Stand",      "WalkForwards", "WalkBackwards", "Jump",       "JumpForwards",
    "JumpBackwards", "StandBlock", "CrouchBlock",  "CrouchCombo",   "StandCombo", "JumpCombo",
    "KnockDown",     "GetUp",      "TagIn",        "TagOut",        "Taunt",      "Normal",
    "CommandNormal", "Special",    "Super",        "Grab",          "AirNormal",  "AirCommandNormal",
    "AirSpecial",    "AirSuper",   "AirGrab",      "Total"};

// Returns an empty list for an out-of-range slot. Stance slot k gets only {k}, the same stance as
// a category. A custom slot gets all ten attack categories, Normal (17) through AirGrab (26).
std::vector<int> Move::getValidCategories(int move) {
    if (move < 0 || move >= Move::Total) return {};
    // Stance slots share their values with the stance categories.
    if (move < Move::Custom00) return {move};
    std::vector<int> attacks;
    for (int category = MoveCategory::Normal; category < MoveCategory::Total; ++category)
        attacks.push_back(category);
    return attacks;
}
