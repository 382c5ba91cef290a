#include "services/audio.h"

#include <SFML/Audio/Listener.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

AudioManager::Voices& AudioManager::voices() {
    if (!opened) opened = std::make_unique<Voices>();
    return *opened;
}

void AudioManager::stopMusic() {
    if (opened) opened->music.stop();
}

void AudioManager::stopSounds(const sf::SoundBuffer* buffer) {
    if (!opened) return;
    for (sf::Sound& voice : opened->sounds)
        if (voice.getBuffer() == buffer) voice.stop();
}

int AudioManager::getFreeSound() {
    std::array<sf::Sound, VoiceCount>& voices = sounds();
    for (int i = 0; i < VoiceCount; i++)
        if (voices[i].getStatus() == sf::Sound::Stopped) return i;
    return -1;
}

sf::Sound* AudioManager::playSound(sf::SoundBuffer* buffer, bool randomPitch) {
    if (muted) return nullptr;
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
    sf::Sound& sound = sounds()[index];
    sound.setBuffer(*buffer);
    sound.setPlayingOffset(sf::Time::Zero);
    sound.setPitch(1);
    sound.setLoop(false);
    // One of 100 pitches from 0.755 to 1.25, so repeated hits do not sound mechanical.
    if (randomPitch) sound.setPitch(1 + ((std::rand() % 100) - 49) / 200.0f);
    sound.play();
    return &sound;
}

sf::Music* AudioManager::playMusic(const std::filesystem::path* file) {
    if (!file || muted) return nullptr;
    // A frame simulated again keeps the track it started, even if it would pick another now.
    sf::Music& voice = music();
    if (!firstHearing(this)) return &voice;
    // Opening a track stops the one that was playing; the loop setting stays as it was.
    if (!voice.openFromFile(file->string())) {
        track = nullptr;
        return nullptr;
    }
    track = file;
    voice.play();
    return &voice;
}

void AudioManager::setVolume(float newVolume) {
    // The online match mutes and restores around every step: one gain on the listener reaches the
    // music and every voice, playing or started later, without a call per voice.
    if (newVolume == volume) return;
    volume = newVolume;
    sf::Listener::setGlobalVolume(volume);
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

namespace g {
ServiceSlot<AudioManager> audioSlot;
AudioManager& audio = audioSlot.object();
} // namespace g
