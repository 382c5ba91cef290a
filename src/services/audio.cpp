// PLACEHOLDER: replaced by the module owner.
#include "services/audio.h"
int AudioManager::getFreeSound() const { return -1; }
sf::Sound* AudioManager::playSound(sf::SoundBuffer*, bool) { return nullptr; }
sf::Sound* AudioManager::playMusic(sf::SoundBuffer*) { return nullptr; }
void AudioManager::setVolume(float) {}
