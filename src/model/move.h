#pragma once
// Move slots of a fighter and the categories of animations. The two enumerations agree on the
// seventeen stance values 0 to 16; from 17 on a slot is a custom attack slot while a category
// is an attack kind. Both string tables are part of the file formats.

#include <vector>

namespace Move {
enum : int {
    Crouch, Stand, WalkForwards, WalkBackwards, Jump, JumpForwards, JumpBackwards, StandBlock,
    CrouchBlock, CrouchCombo, StandCombo, JumpCombo, KnockDown, GetUp, TagIn, TagOut, Taunt,
    Custom00, Custom01, Custom02, Custom03, Custom04, Custom05, Custom06, Custom07, Custom08,
    Custom09, Custom10, Custom11, Custom12, Custom13, Custom14, Custom15, Custom16, Custom17,
    Custom18, Custom19, Custom20, Custom21, Custom22, Custom23, Custom24,
    Total
};
extern const char* const String[Total + 1];

// The categories an animation must have to fill slot `move`.
std::vector<int> getValidCategories(int move);
} // namespace Move

namespace MoveCategory {
enum : int {
    Crouch, Stand, WalkForwards, WalkBackwards, Jump, JumpForwards, JumpBackwards, StandBlock,
    CrouchBlock, CrouchCombo, StandCombo, JumpCombo, KnockDown, GetUp, TagIn, TagOut, Taunt,
    Normal, CommandNormal, Special, Super, Grab, AirNormal, AirCommandNormal, AirSpecial, AirSuper,
    AirGrab,
    Total
};
extern const char* const String[Total + 1];
} // namespace MoveCategory
