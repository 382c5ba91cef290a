// The online match mutes the sound around every simulated step and restores it after, so a
// volume change sits on the rollback's hot path. Measured with no voice, a few and every voice
// playing, beside setting every voice the way a plain loop over the pool would.
//
// Run with ALSOFT_DRIVERS=null so that no sound card is needed.

#include "services/audio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Ten seconds of silence: long enough that a started voice is still playing when measured.
sf::SoundBuffer& longBuffer() {
    static sf::SoundBuffer buffer = [] {
        std::vector<sf::Int16> samples(44100 * 10, 0);
        sf::SoundBuffer b;
        b.loadFromSamples(samples.data(), samples.size(), 1, 44100);
        return b;
    }();
    return buffer;
}

void BM_MuteAroundStep(benchmark::State& state) {
    auto audio = std::make_unique<AudioManager>();
    for (int i = 0; i < state.range(0); i++)
        audio->playSound(&longBuffer(), false);
    for (auto _ : state) {
        audio->setVolume(0);
        audio->setVolume(100);
    }
    int playing = 0;
    for (const sf::Sound& sound : audio->sounds())
        playing += sound.getStatus() == sf::Sound::Playing;
    state.counters["playing"] = playing;
}
BENCHMARK(BM_MuteAroundStep)->Arg(0)->Arg(8)->Arg(AudioManager::VoiceCount);

// Every voice set twice per step, whether it plays or not.
void BM_MuteEveryVoice(benchmark::State& state) {
    auto audio = std::make_unique<AudioManager>();
    for (auto _ : state) {
        for (float volume : {0.f, 100.f}) {
            audio->music().setVolume(volume);
            for (sf::Sound& sound : audio->sounds())
                sound.setVolume(volume);
        }
    }
}
BENCHMARK(BM_MuteEveryVoice);

} // namespace
