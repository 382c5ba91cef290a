#include "services/audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int AudioManager::getFreeSound() const {
    for (int i = 0; i < VoiceCount; i++)
        if (sounds[i].getStatus() == sf::Sound::Stopped) return i;
    return -1;
}

sf::Sound* AudioManager::playSound(sf::SoundBuffer* buffer, bool randomPitch) {
    if (!buffer) {
        std::fputs("Invalid sound buffer provided\n", stderr);
        return nullptr;
    }
    if (!firstHearing(buffer)) return nullptr;
    const int index = getFreeSound();
    if (index < 0) {
        // Playing sounds are never cut short for a new one.
        std::fputs("Too many sounds playing\n", stderr);
        return nullptr;
    }
    sf::Sound& sound = sounds[index];
    sound.setBuffer(*buffer);
    sound.setPlayingOffset(sf::Time::Zero);
    sound.setPitch(1);
    sound.setLoop(false);
    sound.setVolume(volume);
    // One of 100 pitches from 0.755 to 1.25, so repeated hits do not sound mechanical.
    if (randomPitch) sound.setPitch(1 + ((std::rand() % 100) - 49) / 200.0f);
    sound.play();
    inUse.set(static_cast<size_t>(index));
    return &sound;
}

sf::Sound* AudioManager::playMusic(sf::SoundBuffer* buffer) {
    if (!buffer) return nullptr;
    // A frame simulated again keeps the track it started, even if it would pick another now.
    if (!firstHearing(&music)) return &music;
    // Setting the buffer stops the track that was playing.
    music.setBuffer(*buffer);
    music.setPlayingOffset(sf::Time::Zero);
    music.play();
    return &music;
}

void AudioManager::setVolume(float newVolume) {
    // The online match mutes and restores around every step: a change must not cost a call per
    // voice, so only voices started since they were last seen stopped are visited.
    if (newVolume == volume) return;
    volume = newVolume;
    music.setVolume(volume);
    for (size_t i = 0; i < static_cast<size_t>(VoiceCount); i++) {
        if (!inUse.test(i)) continue;
        sf::Sound& sound = sounds[i];
        sound.setVolume(volume);
        if (sound.getStatus() == sf::Sound::Stopped) inUse.reset(i);
    }
}

void AudioManager::beginFrame(int64_t frame) {
    FrameSounds& slot =
        history[static_cast<size_t>(frame % RememberedFrames + RememberedFrames) % RememberedFrames];
    if (slot.frame != frame) {
        slot.frame = frame;
        slot.started.clear();
    }
    current = &slot;
    requested.clear();
}

void AudioManager::endFrame() {
    current = nullptr;
}

bool AudioManager::firstHearing(const void* key) {
    if (current == nullptr) return true;
    requested.push_back(key);
    const auto asked = std::count(requested.begin(), requested.end(), key);
    const auto heard = std::count(current->started.begin(), current->started.end(), key);
    if (asked <= heard) return false;
    current->started.push_back(key);
    return true;
}
