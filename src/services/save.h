#pragma once
// The single store of assets and settings. It loads every asset of data/ once, at start-up or
// (for the game) a piece at a time after its first frame, and hands out plain references by name
// (null when absent); it reads and writes the player's
// settings in save/. It never opens a path outside data/, and a name, whoever sent it, finds a
// loaded asset or nothing: look-ups never pile up copies. Files it skips are named on standard
// error with the reason.

#include "model/animation.h"
#include "model/button.h"
#include "model/clothing.h"
#include "model/player_config.h"
#include "platform/service_slot.h"
#include "services/training_settings.h"

#include <SFML/Audio/SoundBuffer.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <set>
#include <vector>

class SaveManager {
public:
    std::map<std::string, std::unique_ptr<sf::Texture>> textureCache;
    std::map<std::string, std::unique_ptr<sf::SoundBuffer>> soundCache;
    // Music tracks are streamed from their files while they play: the store keeps the file.
    std::map<std::string, std::unique_ptr<std::filesystem::path>> musicCache;
    std::map<std::string, std::unique_ptr<Animation>> animationCache;
    std::map<std::string, std::unique_ptr<sf::Font>> fontCache;
    std::map<std::string, std::unique_ptr<Clothing>> clothingCache;
    // The stage pictures in name order, loaded when a match first draws one.
    std::vector<std::filesystem::path> stages;
    std::set<std::string> failedStages;
    std::array<Button::Config, 4> buttonConfigs;
    std::array<PlayerConfig, 30> playerConfigs;
    // Per slot, why its file could not be taken when it was last read ("" when it was read or
    // was never saved), for the screens to say so in words.
    std::array<std::string, 30> slotProblems;
    // The problem of a slot whose file the game once saved but that is gone now.
    static constexpr const char* LostSlot = "lost, the fighter saved there is gone";
    // The move files of data/moves that could not be loaded, as "file: why" (see getSkippedMoves).
    std::vector<std::string> skippedMoves;
    std::vector<std::string> serverList;
    std::string networkAddress;
    // Why there is no data set to play with (no data folder), for the window to say before
    // anything else; empty when there is one.
    std::string dataProblem;
    // The match port: 0 until online play first needs one (see pickMatchPort).
    int32_t port = 0;

    // Video settings, kept in video.json of the save folder.
    int32_t width = 0;
    int32_t height = 0;
    int32_t displayMode = 2;
    bool vsync = true;

    // Training mode's overlays, dummy and recordings, kept in training.json of the save folder.
    TrainingSettings training;

    // getAnimation as a function, for the fighter's price.
    const PlayerConfig::AnimationSource animationSource = [this](const std::string& name) {
        return getAnimation(name);
    };

    // When the assets of data/ are read: all of them before the store is built, or only the fonts
    // then and the rest by loadPending, so that the first screen need not wait for them. MovesOnly
    // reads the moves and nothing else: pictures need a display, and a headless check of a match
    // needs only what the simulation reads.
    enum class Loading { AllAtStart, FontsFirst, MovesOnly };

    explicit SaveManager(Loading loading = Loading::AllAtStart);
    ~SaveManager();
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

    // Loads assets left for later until `budget` is spent; false once nothing is left. Any look-up
    // first finishes what is left, so an early one still finds everything.
    bool loadPending(std::chrono::milliseconds budget);

    // Assets by name or data/ path.
    sf::Texture* getTexture(std::filesystem::path path);
    sf::SoundBuffer* getSound(std::filesystem::path path);
    const std::filesystem::path* getMusic(std::filesystem::path path);
    sf::Font* getFont(std::filesystem::path path);
    Animation* getAnimation(std::filesystem::path path);
    Clothing* getClothing(std::filesystem::path path);

    std::vector<std::string> getSoundList();
    // Loads what is left first, so that every move file has been tried.
    const std::vector<std::string>& getSkippedMoves() {
        finishPending();
        return skippedMoves;
    }
    std::vector<std::string> getMusicList();
    std::vector<std::string> getAnimationsList();
    std::vector<std::string> getAnimationsByFilter(std::vector<int> categories);
    std::vector<std::string> getClothingList();

    sf::Texture* getStage(int index);
    int getRandomStage();

    // Button bindings of seats 0 to 3.
    void loadButtonConfig(int seat);
    // Takes the bindings for this run; false when the seat's file could not be written.
    bool saveButtonConfig(int seat, Button::Config config);
    Button::Config getButtonConfig(int seat);

    // Saved fighters in slots 0 to 29.
    void loadPlayerConfig(int slot);
    // Writes the slot's file and takes the fighter for this run. False when the file could not be
    // written: the slot then keeps what the disk still holds.
    bool savePlayerConfig(int slot, PlayerConfig config);
    PlayerConfig getPlayerConfig(int slot) const;

    void loadVideoConfig();
    // False when save/video.json could not be written; the old file is then left whole.
    bool saveVideoConfig();
    // width and height of the best full-screen mode, the default window size.
    void setDefaultWindowSize();

    void loadTrainingConfig();
    // False when save/training.json could not be written; the old file is then left whole.
    bool saveTrainingConfig();

    void loadServerList();
    std::string getServer(int index) const;
    std::string getNetworkAddress() const;
    int getPort() const;

private:
    // What a seat's bindings file looked like when it was last read, so that a seat without a
    // controller, which is looked up every frame, reads its file again only once it changed.
    struct FileStamp {
        bool exists = false;
        int64_t size = 0;
        int64_t modified = 0; // nanoseconds
        int64_t changed = 0;  // nanoseconds
        uint64_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::filesystem::path& path);
    std::array<std::optional<FileStamp>, 4> seatStamps;

    // Queues the entries of the data folders that `loading` reads; the fonts are loaded at once
    // for FontsFirst.
    void loadData(Loading loading);
    // Each loads one entry of a data folder, in the order the folders are listed.
    std::deque<std::function<void()>> pending;
    bool loadingPending = false;
    size_t movesLoaded = 0;
    void finishPending() {
        if (!pending.empty() && !loadingPending) loadPending(std::chrono::milliseconds::max());
    }
    // The cached asset named by `path` (a bare name or a path inside the kind's data folder, or
    // anywhere below data/ when `folder` is null), loading it when it is not cached yet. On
    // failure, `problem` (when given) says why.
    template <class T, class Load>
    T* lookUp(std::map<std::string, std::unique_ptr<T>>& cache, const std::filesystem::path& path,
              const char* folder, Load load, std::string* problem = nullptr);
};

namespace g {
extern ServiceSlot<SaveManager> saveSlot;
extern SaveManager& save;
} // namespace g
