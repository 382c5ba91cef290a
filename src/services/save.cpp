// PLACEHOLDER: replaced by the module owner.
#include "services/save.h"
SaveManager::SaveManager() {}
SaveManager::~SaveManager() {}
sf::Texture* SaveManager::getTexture(std::filesystem::path) { return nullptr; }
sf::SoundBuffer* SaveManager::getSound(std::filesystem::path) { return nullptr; }
sf::SoundBuffer* SaveManager::getMusic(std::filesystem::path) { return nullptr; }
sf::Font* SaveManager::getFont(std::filesystem::path) { return nullptr; }
Animation* SaveManager::getAnimation(std::filesystem::path) { return nullptr; }
Clothing* SaveManager::getClothing(std::filesystem::path) { return nullptr; }
std::vector<std::string> SaveManager::getSoundList() const { return {}; }
std::vector<std::string> SaveManager::getMusicList() const { return {}; }
std::vector<std::string> SaveManager::getAnimationsList() const { return {}; }
std::vector<std::string> SaveManager::getAnimationsByFilter(std::vector<int>) const { return {}; }
std::vector<std::string> SaveManager::getClothingList() const { return {}; }
sf::Texture* SaveManager::getStage(int) const { return nullptr; }
int SaveManager::getRandomStage() const { return 0; }
void SaveManager::loadPlayerConfig(int) {}
void SaveManager::savePlayerConfig(int, PlayerConfig) {}
PlayerConfig SaveManager::getPlayerConfig(int) const { return {}; }
void SaveManager::loadServerList() {}
std::string SaveManager::getServer(int) const { return {}; }
std::string SaveManager::getNetworkAddress() const { return {}; }
int SaveManager::getPort() const { return port; }
