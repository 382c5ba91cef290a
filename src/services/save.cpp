#include "services/save.h"

#include "services/public_address.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Names that arrive from peers' fighters must never open anything outside data/.
bool liesInData(const fs::path& path) {
    auto component = path.begin();
    if (component == path.end() || *component != "data") return false;
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Entries sorted so that load order, and so the stage list, is the same on every run.
std::vector<fs::path> listDirectory(const fs::path& directory) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string slotFile(int slot) {
    return "save/player" + std::to_string(slot) + ".json";
}

template <class T> std::vector<std::string> keysOf(const std::map<std::string, std::unique_ptr<T>>& cache) {
    std::vector<std::string> keys;
    keys.reserve(cache.size());
    for (const auto& entry : cache)
        keys.push_back(entry.first);
    return keys;
}
} // namespace

template <class T, class Load>
T* SaveManager::lookUp(std::map<std::string, std::unique_ptr<T>>& cache, const fs::path& path, bool keyByStem,
                       Load load) {
    const std::string key = path.string();
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();
    if (!liesInData(path)) return nullptr;
    // A part a garment does not have is simply absent; asking the media library would only
    // print a load error for it.
    std::error_code error;
    if (!fs::exists(path, error)) return nullptr;
    auto object = std::make_unique<T>();
    if (!load(*object, path)) return nullptr;
    T* result = object.get();
    std::unique_ptr<T>& slot = cache[keyByStem ? path.stem().string() : key];
    // A reloaded asset replaces the old one, but the old one may still be in use (a voice
    // playing it, a fighter wearing it): it stays alive until the store goes.
    if (slot) retired.push_back(std::shared_ptr<void>(std::move(slot)));
    slot = std::move(object);
    return result;
}

SaveManager::SaveManager() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (const fs::path& entry : listDirectory("data/clothing"))
        getClothing(entry);
    for (const fs::path& entry : listDirectory("data/moves"))
        getAnimation(entry);
    for (const fs::path& entry : listDirectory("data/sounds"))
        getSound(entry);
    for (const fs::path& entry : listDirectory("data/musics"))
        getMusic(entry);
    for (const fs::path& entry : listDirectory("data/fonts"))
        getFont(entry);
    for (const fs::path& entry : listDirectory("data/stages"))
        if (sf::Texture* texture = getTexture(entry)) stages.push_back(texture);

    for (int seat = 0; seat < static_cast<int>(buttonConfigs.size()); seat++)
        getButtonConfig(seat);
    for (int slot = 0; slot < static_cast<int>(playerConfigs.size()); slot++)
        loadPlayerConfig(slot);
    loadServerList();
    loadVideoConfig();
    port = 50000 + std::rand() % 1000;

    AddressRequest request;
    request.url = readAddressServiceUrl("save/addressService");
    networkAddress = fetchPublicAddress(request);
}

SaveManager::~SaveManager() = default;

sf::Texture* SaveManager::getTexture(fs::path path) {
    return lookUp(textureCache, path, false, [](sf::Texture& texture, const fs::path& file) {
        return texture.loadFromFile(file.string());
    });
}

sf::SoundBuffer* SaveManager::getSound(fs::path path) {
    return lookUp(soundCache, path, true, [](sf::SoundBuffer& buffer, const fs::path& file) {
        return buffer.loadFromFile(file.string());
    });
}

sf::SoundBuffer* SaveManager::getMusic(fs::path path) {
    return lookUp(musicCache, path, true, [](sf::SoundBuffer& buffer, const fs::path& file) {
        return buffer.loadFromFile(file.string());
    });
}

sf::Font* SaveManager::getFont(fs::path path) {
    return lookUp(fontCache, path, true,
                  [](sf::Font& font, const fs::path& file) { return font.loadFromFile(file.string()); });
}

Animation* SaveManager::getAnimation(fs::path path) {
    return lookUp(animationCache, path, true,
                  [](Animation& animation, const fs::path& file) { return animation.loadFromFile(file); });
}

Clothing* SaveManager::getClothing(fs::path path) {
    return lookUp(clothingCache, path, true, [](Clothing& clothing, const fs::path& directory) {
        return clothing.loadFromFile(directory);
    });
}

std::vector<std::string> SaveManager::getSoundList() const {
    return keysOf(soundCache);
}
std::vector<std::string> SaveManager::getMusicList() const {
    return keysOf(musicCache);
}
std::vector<std::string> SaveManager::getAnimationsList() const {
    return keysOf(animationCache);
}
std::vector<std::string> SaveManager::getClothingList() const {
    return keysOf(clothingCache);
}

std::vector<std::string> SaveManager::getAnimationsByFilter(std::vector<int> categories) const {
    std::vector<std::string> names;
    for (const auto& [name, animation] : animationCache)
        if (std::find(categories.begin(), categories.end(), animation->category) != categories.end())
            names.push_back(name);
    return names;
}

sf::Texture* SaveManager::getStage(int index) const {
    if (stages.empty()) return nullptr;
    return stages[std::clamp(index, 0, static_cast<int>(stages.size()) - 1)];
}

int SaveManager::getRandomStage() const {
    if (stages.empty()) return 0;
    return std::rand() % static_cast<int>(stages.size());
}

void SaveManager::loadPlayerConfig(int slot) {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return;
    playerConfigs[slot].loadFromFile(slotFile(slot));
}

void SaveManager::savePlayerConfig(int slot, PlayerConfig config) {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return;
    playerConfigs[slot] = std::move(config);
    playerConfigs[slot].saveToFile(slotFile(slot));
}

PlayerConfig SaveManager::getPlayerConfig(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return {};
    return playerConfigs[slot];
}

void SaveManager::loadServerList() {
    std::ifstream file("save/serverList");
    if (!file) return;
    // Every read appends, the one that meets the end too: a trailing line break gives a
    // final empty entry and an empty file one empty entry.
    std::string line;
    do {
        std::getline(file, line);
        serverList.push_back(line);
    } while (file.good());
}

std::string SaveManager::getServer(int index) const {
    if (serverList.empty()) return {};
    return serverList[std::clamp(index, 0, static_cast<int>(serverList.size()) - 1)];
}

std::string SaveManager::getNetworkAddress() const {
    return networkAddress + ":" + std::to_string(port);
}

int SaveManager::getPort() const {
    return port;
}
