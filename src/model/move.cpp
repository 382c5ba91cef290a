// PLACEHOLDER: replaced by the module owner.
#include "model/move.h"
const char* const Move::String[Move::Total + 1] = {};
const char* const MoveCategory::String[MoveCategory::Total + 1] = {};
std::vector<int> Move::getValidCategories(int) { return {}; }
