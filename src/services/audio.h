#pragma once
// Fire-and-forget sound effects on a fixed pool of 255 voices, and one music voice that streams
// its track from the file. Buffers and track files belong to the store; a voice only refers to one.
//
// The online match re-simulates frames after a late input. Between beginFrame and endFrame the
// manager remembers what each match frame started, so a frame simulated again starts only what
// it had not started the first time: every sound and music start is heard once per frame.

#include "platform/service_slot.h"

#include <SFML/Audio/Music.hpp>
#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class AudioManager {
public:
    static constexpr int VoiceCount = 255;
    // Frames remembered; a rollback never reaches further back than this.
    static constexpr int RememberedFrames = 64;

    // The voices are opened on first use: opening them opens the audio device, which the first
    // screen can do without.
    std::array<sf::Sound, VoiceCount>& sounds() { return voices().sounds; }
    sf::Music& music() { return voices().music; }
    void stopMusic();
    // Stops every voice playing `buffer`.
    void stopSounds(const sf::SoundBuffer* buffer);

    int getFreeSound();
    sf::Sound* playSound(sf::SoundBuffer* buffer, bool randomPitch);
    // Starts `track` from its beginning on the music voice, in place of what it played.
    sf::Music* playMusic(const std::filesystem::path* track);
    // The file the music voice was last started on, or null.
    const std::filesystem::path* currentTrack() const { return track; }
    // The master volume (0 to 100) over the music and every voice.
    void setVolume(float volume);
    float getVolume() const { return volume; }
    // While muted, starting a sound or the music does nothing: a replay rewound or stepped frame
    // by frame runs the match's steps without their sounds. Voices already playing go on.
    void setMuted(bool mute) { muted = mute; }
    bool isMuted() const { return muted; }

    // Brackets one simulated step of match frame `frame` (any increasing count of the match).
    void beginFrame(int64_t frame);
    void endFrame();

private:
    struct Voices {
        std::array<sf::Sound, VoiceCount> sounds;
        sf::Music music;
    };
    std::unique_ptr<Voices> opened;
    Voices& voices();

    // What one match frame started: buffers in request order, the music voice as `this`.
    struct FrameSounds {
        int64_t frame = -1;
        std::vector<const void*> started;
    };
    std::array<FrameSounds, RememberedFrames> history;
    // Requests of the step being simulated, counted to match the k-th request to the k-th start.
    std::vector<const void*> requested;
    FrameSounds* current = nullptr;

    const std::filesystem::path* track = nullptr;
    float volume = 100;
    bool muted = false;

    // False when the frame being simulated already started this buffer as often as it asks now.
    bool firstHearing(const void* key);
};

namespace g {
extern ServiceSlot<AudioManager> audioSlot;
extern AudioManager& audio;
} // namespace g
