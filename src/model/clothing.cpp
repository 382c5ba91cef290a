// PLACEHOLDER: replaced by the module owner.
#include "model/clothing.h"
const char* const ClothingPart::FileName[ClothingPart::Total] = {};
bool Clothing::loadFromFile(std::filesystem::path) { return false; }
