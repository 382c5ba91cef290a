/*
 * Helpers behind the fight scenario tests. SetUp registers the sim moveset plus one-second silent
 * buffers and tracks under the names the fight plays, then stops every voice. startMatch and step
 * drive a Game frame by frame, with press turning short letter strings into button flags.
 * timesPlayed and currentMusic work out what the audio pool is playing by matching buffer and
 * track pointers against the store's caches. Each count starts after a silence(), which startMatch
 * calls again once the intro has run.
 */
#include "support/sim_fixture.h"
#include "services/audio.h"
#include "services/save.h"

#include <SFML/Audio/SoundBuffer.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {
// Sound names registered as silent buffers in SetUp.
const char* const FightSounds[] = {"block",   "hit_light", "hit_hard", "round_1",     "round_2",
                                   "round_3", "round_4",   "round_5",  "round_final", "sim_swish"};
// Music names; currentMusic looks only among these.
const char* const Tracks[] = {"Metalmania", "Rocket Power", "Exhilarate", "Ready Aim Fire"};
} // namespace

// Letters add up, so "uA" is up plus A, and a repeated letter changes nothing. An unknown letter
// records a non-fatal test failure and is otherwise skipped.
Button::Flag press(std::string_view keys) {
    Button::Flag flag;
    for (const char c : keys) {
        switch (c) {
        case 'u':
            flag.Up = 1;
            break;
        case 'd':
            flag.Down = 1;
            break;
        case 'l':
            flag.Left = 1;
            break;
        case 'r':
            flag.Right = 1;
            break;
        case 'A':
            flag.A = 1;
            break;
        case 'B':
            flag.B = 1;
            break;
        case 'C':
            flag.C = 1;
            break;
        case 'D':
            flag.D = 1;
            break;
        case 'P':
            flag.Taunt = 1;
            break;
        default:
            ADD_FAILURE() << "unknown key " << c;
        }
    }
    return flag;
}

// Every fake track streams the same second of silence from one file.
const std::filesystem::path& silentTrack() {
    // Built once per process. The process id in the name keeps test processes running at the same
    // time from sharing the file. 22050 zero samples, mono at 22050 Hz, make one second.
    static const std::filesystem::path file = [] {
        const std::vector<sf::Int16> samples(22050, 0);
        sf::SoundBuffer buffer;
        buffer.loadFromSamples(samples.data(), samples.size(), 1, 22050);
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("skirmora_sim_track_" + std::to_string(getpid()) + ".wav");
        buffer.saveToFile(path.string());
        return path;
    }();
    return file;
}

// Entries already in a cache are left alone. Music entries hold the path of the shared silent
// file; each sound gets its own buffer.
void registerSounds(const std::vector<const char*>& names, bool music) {
    const std::vector<sf::Int16> samples(22050, 0);
    for (const char* name : names) {
        if (music) {
            auto& track = g::save.musicCache[name];
            if (!track) track = std::make_unique<std::filesystem::path>(silentTrack());
            continue;
        }
        auto& slot = g::save.soundCache[name];
        if (slot) continue;
        slot = std::make_unique<sf::SoundBuffer>();
        slot->loadFromSamples(samples.data(), samples.size(), 1, 22050);
    }
}

void silence() {
    for (sf::Sound& voice : g::audio.sounds())
        voice.stop();
    g::audio.music().stop();
}

// Counts voices bound to this name's cached buffer that are not Stopped, so paused voices count
// too. A name never registered gives 0.
int timesPlayed(const char* name) {
    const auto found = g::save.soundCache.find(name);
    if (found == g::save.soundCache.end()) return 0;
    int count = 0;
    for (const sf::Sound& voice : g::audio.sounds())
        if (voice.getBuffer() == found->second.get() && voice.getStatus() != sf::Sound::Stopped) count++;
    return count;
}

// Matches by pointer identity between the current track and each cached path; the first match
// wins.
std::string currentMusic() {
    for (const char* track : Tracks) {
        const auto found = g::save.musicCache.find(track);
        if (found != g::save.musicCache.end() && g::audio.currentTrack() == found->second.get())
            return track;
    }
    return "";
}

::testing::AssertionResult sameSnapshot(const Game::SaveState& a, const Game::SaveState& b) {
    // The snapshot has no hidden padding, so its bytes are its value: a field added later is
    // compared without anyone listing it here.
    if (std::memcmp(&a, &b, sizeof a) == 0) return ::testing::AssertionSuccess();
    // Names the match state and each fighter that differ. A difference elsewhere in the bytes
    // fails with no detail.
    auto result = ::testing::AssertionFailure();
    if (std::memcmp(&a.state, &b.state, sizeof a.state) != 0)
        result << "match state differs (timer " << a.state.timer << " vs " << b.state.timer << ")";
    // Compares fighter slots 0 to 3.
    for (int i = 0; i < 4; i++)
        if (std::memcmp(&a.players[i], &b.players[i], sizeof a.players[i]) != 0)
            result << " fighter " << i << " differs";
    return result;
}

// The moveset comes first, then the sounds and music; silence() clears any voices left from an
// earlier test.
void SimTest::SetUp() {
    config = registerMoveset();
    registerSounds({std::begin(FightSounds), std::end(FightSounds)});
    registerSounds({Tracks[0], Tracks[1], Tracks[2], Tracks[3]}, true);
    silence();
}

// Steps until the timer falls to the round time in frames. For example, the default 99 gives 5940.
// Silencing afterwards keeps intro sounds out of timesPlayed.
void SimTest::startMatch(Game& game, int count, int roundTime) {
    for (int i = 0; i < count; i++)
        game.players[i].setConfig(config);
    game.init(count, 3, roundTime);
    while (game.state.timer > roundTime * 60)
        game.advanceFrame();
    silence();
}

// Strings go to players in slot order. Players past the end of the list keep their previous input
// rather than being cleared.
void SimTest::step(Game& game, std::initializer_list<std::string_view> inputs) {
    int i = 0;
    for (const std::string_view keys : inputs)
        game.players[i++].input = press(keys);
    game.advanceFrame();
}
} // namespace sim
