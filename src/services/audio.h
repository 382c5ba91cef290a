#pragma once
// Fire-and-forget sound effects on a fixed pool of 255 voices, and one music voice.
// Buffers belong to the store; a voice only refers to one.

#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <array>

class AudioManager {
public:
    static constexpr int VoiceCount = 255;

    std::array<sf::Sound, VoiceCount> sounds;
    sf::Sound music;

    int getFreeSound() const;
    sf::Sound* playSound(sf::SoundBuffer* buffer, bool randomPitch);
    sf::Sound* playMusic(sf::SoundBuffer* buffer);
    void setVolume(float volume);
};
