#include "services/audio.h"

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
    // One of 100 pitches from 0.755 to 1.25, so repeated hits do not sound mechanical.
    if (randomPitch) sound.setPitch(1 + ((std::rand() % 100) - 49) / 200.0f);
    sound.play();
    return &sound;
}

sf::Sound* AudioManager::playMusic(sf::SoundBuffer* buffer) {
    if (!buffer) return nullptr;
    // Setting the buffer stops the track that was playing.
    music.setBuffer(*buffer);
    music.setPlayingOffset(sf::Time::Zero);
    music.play();
    return &music;
}

void AudioManager::setVolume(float volume) {
    for (sf::Sound& sound : sounds)
        sound.setVolume(volume);
    music.setVolume(volume);
}
