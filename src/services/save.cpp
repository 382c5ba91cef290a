#include "services/save.h"

#include "model/base_fighter.h"

#include "platform/file_io.h"
#include "services/paths.h"

#include <SFML/Audio/InputSoundFile.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace {
// Plain text, not a path object: the store is built before main, possibly before this file's
// dynamic initialisers have run. Asset paths keep this root wherever the data set is installed.
constexpr const char* DataRoot = "data";

// A path the store may open for a kind of asset: inside data/ with no ".." component (names
// that arrive from peers' fighters must never open anything outside it) and, for a kind with a
// folder of its own, exactly an entry of that folder; textures may lie anywhere below data/
// (clothing parts, stages). The result is the path in its plain form, or empty when the path
// may not be opened.
fs::path assetPath(const fs::path& path, const char* folder) {
    if (path.empty() || *path.begin() != fs::path(DataRoot)) return {};
    if (std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; })) return {};
    const fs::path plain = path.lexically_normal();
    const std::vector<fs::path> parts(plain.begin(), plain.end());
    if (parts.size() < 3 || parts.back().empty()) return {};
    if (folder && (parts.size() != 3 || parts[1] != folder)) return {};
    return plain;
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
    return Paths::saveFile("player" + std::to_string(slot) + ".json").string();
}

// The slots the game has saved a fighter to, kept in save/slots.json ({"saved":[0,3]}), so that
// a slot file that is gone reads as lost rather than as a slot never used.
std::filesystem::path savedSlotsFile() {
    return Paths::saveFile("slots.json");
}

std::vector<int> savedSlots() {
    const std::optional<std::string> text = readWholeFile(savedSlotsFile());
    if (!text) return {};
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    std::vector<int> slots;
    if (!document.is_object() || !document.contains("saved") || !document["saved"].is_array()) return slots;
    for (const nlohmann::json& slot : document["saved"])
        if (slot.is_number_integer()) slots.push_back(slot.get<int>());
    return slots;
}

void noteSaved(int slot) {
    std::vector<int> slots = savedSlots();
    if (std::find(slots.begin(), slots.end(), slot) != slots.end()) return;
    slots.push_back(slot);
    std::sort(slots.begin(), slots.end());
    // Only a note: the fighter is saved whether or not it can be written.
    writeFileAtomically(savedSlotsFile(), nlohmann::json{{"saved", slots}}.dump());
}

template <class T> std::vector<std::string> keysOf(const std::map<std::string, std::unique_ptr<T>>& cache) {
    std::vector<std::string> keys;
    keys.reserve(cache.size());
    for (const auto& entry : cache)
        keys.push_back(entry.first);
    return keys;
}

// The loaders of each kind of asset; `why` says what was wrong when one fails.
bool loadTexture(sf::Texture& texture, const fs::path& file, std::string& why) {
    why = "not a picture the game can read";
    return texture.loadFromFile(file.string());
}
bool loadSoundBuffer(sf::SoundBuffer& buffer, const fs::path& file, std::string& why) {
    why = "not a sound the game can decode";
    return buffer.loadFromFile(file.string());
}
// Only the header is read: a track is decoded while it plays.
bool openMusic(fs::path& track, const fs::path& file, std::string& why) {
    why = "not a sound the game can decode";
    sf::InputSoundFile probe;
    if (!probe.openFromFile(file.string())) return false;
    track = file;
    return true;
}
bool loadFont(sf::Font& font, const fs::path& file, std::string& why) {
    why = "not a font";
    return font.loadFromFile(file.string());
}
bool loadAnimation(Animation& animation, const fs::path& file, std::string& why) {
    return animation.loadFromFile(file, &why);
}
bool loadClothing(Clothing& clothing, const fs::path& directory, std::string& why) {
    why = "holds none of the part pictures";
    return clothing.loadFromFile(directory, [](const fs::path& part) { return g::save.getTexture(part); });
}

// Queues the loading of every entry of a data folder through `get`, each saying on standard
// error when it was skipped and why; `loaded` counts those that loaded.
template <class T, class Get>
void queueFolder(std::deque<std::function<void()>>& queue, const char* folder,
                 const std::map<std::string, std::unique_ptr<T>>& cache, Get get, size_t* loaded = nullptr) {
    for (const fs::path& file : listDirectory(Paths::dataFolder() / folder)) {
        queue.push_back([folder, file, &cache, get, loaded] {
            const fs::path entry = fs::path(DataRoot) / folder / file.filename();
            // Two files of one name (jab.json and jab.bak): the first in name order is the move.
            if (std::is_same_v<T, sf::Texture> ? cache.count(entry.string())
                                               : cache.count(entry.stem().string())) {
                reportFileProblem(file, "skipped, an asset of the same name is loaded already");
                return;
            }
            std::string why;
            if (get(entry, &why)) {
                if (loaded) ++*loaded;
            } else {
                reportFileProblem(file, "skipped, " + why);
            }
        });
    }
}
} // namespace

template <class T, class Load>
T* SaveManager::lookUp(std::map<std::string, std::unique_ptr<T>>& cache, const fs::path& path,
                       const char* folder, Load load, std::string* problem) {
    // Only a miss waits for the start-up queue (a bare name is known only once its folder has
    // been read): a hit, such as the first screen's font, must not load every move and sound.
    if (auto found = cache.find(path.string()); found != cache.end()) return found->second.get();
    if (!pending.empty() && !loadingPending) {
        finishPending();
        if (auto found = cache.find(path.string()); found != cache.end()) return found->second.get();
    }
    const fs::path file = assetPath(path, folder);
    if (file.empty()) {
        if (problem) *problem = "not a path the store opens";
        return nullptr;
    }
    // Every spelling of a path finds the asset loaded from it: loading it again would only pile
    // up copies of it.
    const std::string key = folder ? file.stem().string() : file.string();
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();
    // A part a garment does not have is simply absent; asking the media library would only print
    // a load error for it. Pipes and devices are never opened.
    std::error_code error;
    const fs::file_status status = fs::status(Paths::dataFile(file), error);
    constexpr bool folderAsset = std::is_same_v<T, Clothing>;
    if (!(folderAsset ? fs::is_directory(status) : fs::is_regular_file(status))) {
        if (problem)
            *problem = !fs::exists(status) ? "missing" : folderAsset ? "not a folder" : "not a regular file";
        return nullptr;
    }
    auto object = std::make_unique<T>();
    std::string why;
    // A garment asks the store for its parts by their data/ paths; everything else is read here.
    if (!load(*object, folderAsset ? file : Paths::dataFile(file), why)) {
        if (problem) *problem = why;
        return nullptr;
    }
    T* result = object.get();
    cache[key] = std::move(object);
    return result;
}

SaveManager::SaveManager(Loading loading) {
    loadData(loading);
    if (loading != Loading::FontsFirst) finishPending();
    for (int seat = 0; seat < static_cast<int>(buttonConfigs.size()); seat++)
        getButtonConfig(seat);
    for (int slot = 0; slot < static_cast<int>(playerConfigs.size()); slot++)
        loadPlayerConfig(slot);
    loadServerList();
    // The video settings are checked against the display's modes: none without a display.
    if (loading != Loading::MovesOnly) loadVideoConfig();
    loadTrainingConfig();
}

SaveManager::~SaveManager() = default;

void SaveManager::loadData(Loading loading) {
    std::error_code error;
    if (!fs::is_directory(Paths::dataFolder(), error)) {
        dataProblem = "No data folder in " + fs::current_path(error).string() +
                      ": no moves, sounds or pictures to play with. Start the game in its runtime folder "
                      "(./run.sh does), or install the skirmora-data package.";
        std::cerr << dataProblem << "\n";
        return;
    }
    if (loading != Loading::MovesOnly)
        queueFolder(pending, "fonts", fontCache, [this](const fs::path& entry, std::string* why) {
            return lookUp(fontCache, entry, "fonts", loadFont, why) != nullptr;
        });
    // The fonts are what the first screen draws with.
    if (loading == Loading::FontsFirst) finishPending();
    queueFolder(
        pending, "moves", animationCache,
        [this](const fs::path& entry, std::string* why) {
            if (lookUp(animationCache, entry, "moves", loadAnimation, why)) return true;
            skippedMoves.push_back(entry.filename().string() + ": " + *why);
            return false;
        },
        &movesLoaded);
    pending.push_back([this] {
        if (movesLoaded == 0)
            std::cerr << (Paths::dataFolder() / "moves").string()
                      << " holds no moves: the fighters can neither stand nor be hit.\n";
    });
    if (loading == Loading::MovesOnly) return;
    queueFolder(pending, "clothing", clothingCache, [this](const fs::path& entry, std::string* why) {
        return lookUp(clothingCache, entry, "clothing", loadClothing, why) != nullptr;
    });
    queueFolder(pending, "sounds", soundCache, [this](const fs::path& entry, std::string* why) {
        return lookUp(soundCache, entry, "sounds", loadSoundBuffer, why) != nullptr;
    });
    queueFolder(pending, "musics", musicCache, [this](const fs::path& entry, std::string* why) {
        return lookUp(musicCache, entry, "musics", openMusic, why) != nullptr;
    });
    // Only listed: a stage picture is the largest texture of all and only a match draws it.
    queueFolder(pending, "stages", textureCache, [this](const fs::path& entry, std::string* why) {
        std::error_code error;
        if (!fs::is_regular_file(Paths::dataFile(entry), error)) {
            *why = "not a regular file";
            return false;
        }
        stages.push_back(entry);
        return true;
    });
}

bool SaveManager::loadPending(std::chrono::milliseconds budget) {
    if (loadingPending) return !pending.empty();
    loadingPending = true;
    const auto until = budget == std::chrono::milliseconds::max()
                           ? std::chrono::steady_clock::time_point::max()
                           : std::chrono::steady_clock::now() + budget;
    // At least one entry per call, so that a slow frame still makes progress.
    do {
        if (pending.empty()) break;
        const std::function<void()> load = std::move(pending.front());
        pending.pop_front();
        load();
    } while (std::chrono::steady_clock::now() < until);
    loadingPending = false;
    return !pending.empty();
}

sf::Texture* SaveManager::getTexture(fs::path path) {
    return lookUp(textureCache, path, nullptr, loadTexture);
}

sf::SoundBuffer* SaveManager::getSound(fs::path path) {
    return lookUp(soundCache, path, "sounds", loadSoundBuffer);
}

const fs::path* SaveManager::getMusic(fs::path path) {
    return lookUp(musicCache, path, "musics", openMusic);
}

sf::Font* SaveManager::getFont(fs::path path) {
    return lookUp(fontCache, path, "fonts", loadFont);
}

Animation* SaveManager::getAnimation(fs::path path) {
    return lookUp(animationCache, path, "moves", loadAnimation);
}

Clothing* SaveManager::getClothing(fs::path path) {
    return lookUp(clothingCache, path, "clothing", loadClothing);
}

std::vector<std::string> SaveManager::getSoundList() {
    finishPending();
    return keysOf(soundCache);
}
std::vector<std::string> SaveManager::getMusicList() {
    finishPending();
    return keysOf(musicCache);
}
std::vector<std::string> SaveManager::getAnimationsList() {
    finishPending();
    return keysOf(animationCache);
}
std::vector<std::string> SaveManager::getClothingList() {
    finishPending();
    return keysOf(clothingCache);
}

std::vector<std::string> SaveManager::getAnimationsByFilter(std::vector<int> categories) {
    finishPending();
    std::vector<std::string> names;
    for (const auto& [name, animation] : animationCache)
        if (std::find(categories.begin(), categories.end(), animation->category) != categories.end())
            names.push_back(name);
    return names;
}

sf::Texture* SaveManager::getStage(int index) {
    finishPending();
    if (stages.empty()) return nullptr;
    const fs::path& stage = stages[std::clamp(index, 0, static_cast<int>(stages.size()) - 1)];
    std::string why;
    sf::Texture* texture = lookUp(textureCache, stage, nullptr, loadTexture, &why);
    // Said once: a match asks for its stage every frame.
    if (!texture && failedStages.insert(stage.string()).second)
        reportFileProblem(Paths::dataFile(stage), "not drawn, " + why);
    return texture;
}

int SaveManager::getRandomStage() {
    finishPending();
    if (stages.empty()) return 0;
    return std::rand() % static_cast<int>(stages.size());
}

void SaveManager::loadPlayerConfig(int slot) {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return;
    std::string& problem = slotProblems[slot];
    problem.clear();
    if (playerConfigs[slot].loadFromFile(slotFile(slot), &problem)) return;
    if (!problem.empty()) {
        reportFileProblem(slotFile(slot), problem + "; the slot keeps its fighter");
        return;
    }
    const std::vector<int> saved = savedSlots();
    if (std::find(saved.begin(), saved.end(), slot) != saved.end()) {
        problem = LostSlot;
        reportFileProblem(slotFile(slot), problem + "; the slot shows a new fighter until one is saved");
    }
    // A slot without a file starts as a fighter that can fight at once; nothing is written over
    // a lost file's name until the player saves there.
    if (playerConfigs[slot] == PlayerConfig{}) playerConfigs[slot] = BaseFighter::make();
}

bool SaveManager::savePlayerConfig(int slot, PlayerConfig config) {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return false;
    if (!config.saveToFile(slotFile(slot))) return false;
    playerConfigs[slot] = std::move(config);
    slotProblems[slot].clear();
    noteSaved(slot);
    return true;
}

PlayerConfig SaveManager::getPlayerConfig(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(playerConfigs.size())) return {};
    return playerConfigs[slot];
}

void SaveManager::loadServerList() {
    const fs::path serverListFile = Paths::saveFile("serverList");
    const FileRead read = readFile(serverListFile, FileLimit::Settings);
    if (!read) {
        if (read.status != FileRead::Missing)
            reportFileProblem(serverListFile, read.reason() + "; no lobby servers");
        return;
    }
    // Every line is kept, the one after the last line break too: a trailing line break gives a
    // final empty entry and an empty file one empty entry.
    size_t start = 0;
    for (;;) {
        const size_t end = read.text.find('\n', start);
        serverList.push_back(read.text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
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

namespace g {
ServiceSlot<SaveManager> saveSlot;
SaveManager& save = saveSlot.object();
} // namespace g
