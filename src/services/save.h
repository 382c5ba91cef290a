#pragma once
// The single store of assets and settings. It loads every asset of data/ once at start-up and
// hands out plain references by name (null when absent); it reads and writes the player's
// settings in save/. It never opens a path outside data/, and a name, whoever sent it, finds a
// loaded asset or nothing: look-ups never pile up copies. Files it skips are named on standard
// error with the reason.

#include "model/animation.h"
#include "model/button.h"
#include "model/clothing.h"
#include "model/player_config.h"
#include "platform/service_slot.h"

#include <SFML/Audio/SoundBuffer.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SaveManager {
public:
    std::map<std::string, std::unique_ptr<sf::Texture>> textureCache;
    std::map<std::string, std::unique_ptr<sf::SoundBuffer>> soundCache;
    std::map<std::string, std::unique_ptr<sf::SoundBuffer>> musicCache;
    std::map<std::string, std::unique_ptr<Animation>> animationCache;
    std::map<std::string, std::unique_ptr<sf::Font>> fontCache;
    std::map<std::string, std::unique_ptr<Clothing>> clothingCache;
    std::vector<sf::Texture*> stages;
    std::array<Button::Config, 4> buttonConfigs;
    std::array<PlayerConfig, 30> playerConfigs;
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

    // getAnimation as a function, for the fighter's price.
    const PlayerConfig::AnimationSource animationSource = [this](const std::string& name) {
        return getAnimation(name);
    };

    SaveManager();
    ~SaveManager();
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

    // Assets by name or data/ path.
    sf::Texture* getTexture(std::filesystem::path path);
    sf::SoundBuffer* getSound(std::filesystem::path path);
    sf::SoundBuffer* getMusic(std::filesystem::path path);
    sf::Font* getFont(std::filesystem::path path);
    Animation* getAnimation(std::filesystem::path path);
    Clothing* getClothing(std::filesystem::path path);

    std::vector<std::string> getSoundList() const;
    std::vector<std::string> getMusicList() const;
    std::vector<std::string> getAnimationsList() const;
    std::vector<std::string> getAnimationsByFilter(std::vector<int> categories) const;
    std::vector<std::string> getClothingList() const;

    sf::Texture* getStage(int index) const;
    int getRandomStage() const;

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

    // Loads every entry of the data folders at start-up.
    void loadData();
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
