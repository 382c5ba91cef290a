// PLACEHOLDER: replaced by the module owner.
#include "services/save.h"
void SaveManager::loadButtonConfig(int) {}
void SaveManager::saveButtonConfig(int, Button::Config) {}
Button::Config SaveManager::getButtonConfig(int) { return {}; }
void SaveManager::loadVideoConfig() {}
void SaveManager::saveVideoConfig() {}
