// PLACEHOLDER: replaced by the module owner.
#include "input/button.h"
// Names indexed by logical button; the array holds Total + 1 entries, so String[Button::Total] is
// valid and reads "Total".
const char* const Button::String[Button::Total + 1] = {"Up", "Down", "Left", "Right", "A", "B", "C", "D", "Taunt", "Total"};
bool Button::Config::loadFromFile(std::filesystem::path) { return false; }
void Button::Config::saveToFile(std::filesystem::path) const {}
uint32_t Button::Flag::toWord() const { return 0; }
Button::Flag Button::Flag::fromWord(uint32_t) { return {}; }
