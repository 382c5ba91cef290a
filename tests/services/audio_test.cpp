#include "services/audio.h"

#include <SFML/Audio/Listener.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
// Works on the global voices: the audio device has room for exactly the 256 the game makes.
class AudioManagerTest : public ::testing::Test {
protected:
    static sf::SoundBuffer silence(float seconds) {
        std::vector<int16_t> samples(static_cast<size_t>(seconds * 22050));
        sf::SoundBuffer buffer;
        EXPECT_TRUE(buffer.loadFromSamples(samples.data(), samples.size(), 1, 22050));
        return buffer;
    }

    // Polls until `done` holds; playback runs on the audio library's own thread.
    template <class Done> static bool waitFor(Done done) {
        for (int i = 0; i < 400 && !done(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }

    // A track is streamed from its file: write the silence to one.
    static std::filesystem::path trackFile(const char* name, float seconds) {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("skirmora_audio_test_" + std::to_string(getpid()) + name);
        EXPECT_TRUE(silence(seconds).saveToFile(file.string()));
        return file;
    }
    static void TearDownTestSuite() {
        for (const char* name : {"long.wav", "other.wav"})
            std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("skirmora_audio_test_" + std::to_string(getpid()) + name));
    }

    void SetUp() override { stopAll(); }
    void TearDown() override {
        stopAll();
        audio.setVolume(100);
    }
    void stopAll() {
        for (sf::Sound& sound : audio.sounds())
            sound.stop();
        audio.music().stop();
    }

    AudioManager& audio = g::audio;
    sf::SoundBuffer longSound = silence(5);
    sf::SoundBuffer shortSound = silence(0.3f);
    std::filesystem::path longTrack = trackFile("long.wav", 5);
    std::filesystem::path otherTrack = trackFile("other.wav", 5);
};

TEST_F(AudioManagerTest, PlaysOnEveryEffectVoiceThenDrops) {
    for (int i = 0; i < AudioManager::VoiceCount; i++)
        ASSERT_EQ(audio.playSound(&longSound, false), &audio.sounds()[i]) << i;
    for (const sf::Sound& sound : audio.sounds())
        EXPECT_EQ(sound.getStatus(), sf::Sound::Playing);
    EXPECT_EQ(audio.getFreeSound(), -1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.playSound(&longSound, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many sounds playing\n");
    // The music voice is not an effect voice.
    EXPECT_EQ(audio.playMusic(&longTrack), &audio.music());

    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.playSound(nullptr, true), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid sound buffer provided\n");
}

TEST_F(AudioManagerTest, ReusesTheLowestVoiceThatIsStopped) {
    EXPECT_EQ(audio.playSound(&shortSound, false), &audio.sounds()[0]);
    EXPECT_EQ(audio.playSound(&longSound, false), &audio.sounds()[1]);
    EXPECT_EQ(audio.playSound(&longSound, false), &audio.sounds()[2]);
    audio.sounds()[1].pause();
    ASSERT_TRUE(waitFor([&] { return audio.sounds()[0].getStatus() == sf::Sound::Stopped; }));
    sf::Sound* reused = audio.playSound(&longSound, false);
    ASSERT_EQ(reused, &audio.sounds()[0]);
    EXPECT_EQ(reused->getBuffer(), &longSound);
    // A paused voice is still taken.
    EXPECT_EQ(audio.getFreeSound(), 3);
}

TEST_F(AudioManagerTest, PitchIsPlainUnlessAskedToVary) {
    // Seed chosen so the drawn pitch differs from 1.
    std::srand(3);
    const int draw = std::rand() % 100;
    ASSERT_NE(draw, 49);
    std::srand(3);
    sf::Sound* varied = audio.playSound(&longSound, true);
    ASSERT_EQ(varied, &audio.sounds()[0]);
    EXPECT_EQ(varied->getPitch(), 1 + (draw - 49) / 200.0f);

    varied->stop();
    varied->setLoop(true);
    sf::Sound* plain = audio.playSound(&longSound, false);
    ASSERT_EQ(plain, &audio.sounds()[0]);
    EXPECT_EQ(plain->getPitch(), 1.0f);
    EXPECT_FALSE(plain->getLoop());
    EXPECT_EQ(plain->getPlayingOffset(), sf::Time::Zero);
}

TEST_F(AudioManagerTest, MusicReplacesTheTrackFromItsStart) {
    EXPECT_EQ(audio.playMusic(nullptr), nullptr);
    ASSERT_EQ(audio.playMusic(&longTrack), &audio.music());
    ASSERT_TRUE(waitFor([&] { return audio.music().getPlayingOffset() > sf::milliseconds(100); }));
    const sf::Time reached = audio.music().getPlayingOffset();

    ASSERT_EQ(audio.playMusic(&otherTrack), &audio.music());
    EXPECT_EQ(audio.currentTrack(), &otherTrack);
    EXPECT_EQ(audio.music().getStatus(), sf::Sound::Playing);
    EXPECT_LT(audio.music().getPlayingOffset(), reached);
    EXPECT_FALSE(audio.music().getLoop());
    EXPECT_EQ(audio.playMusic(nullptr), nullptr);
    EXPECT_EQ(audio.currentTrack(), &otherTrack);
    // A track that cannot be opened leaves the voice silent rather than on the old track.
    const std::filesystem::path gone = otherTrack.string() + ".gone";
    EXPECT_EQ(audio.playMusic(&gone), nullptr);
    EXPECT_EQ(audio.currentTrack(), nullptr);
}

// What is heard of a voice: its own volume under the master volume.
float heard(const sf::SoundSource& sound) {
    return sound.getVolume() * sf::Listener::getGlobalVolume() / 100;
}

TEST_F(AudioManagerTest, VolumeReachesTheMusicThePlayingVoicesAndLaterStarts) {
    audio.playMusic(&longTrack);
    sf::Sound* playing = audio.playSound(&longSound, false);
    ASSERT_NE(playing, nullptr);
    audio.setVolume(0);
    EXPECT_EQ(heard(audio.music()), 0);
    EXPECT_EQ(heard(*playing), 0);
    sf::Sound* startedMuted = audio.playSound(&longSound, false);
    ASSERT_NE(startedMuted, nullptr);
    EXPECT_EQ(heard(*startedMuted), 0);
    audio.setVolume(100);
    EXPECT_EQ(heard(audio.music()), 100);
    EXPECT_EQ(heard(*playing), 100);
    EXPECT_EQ(heard(*startedMuted), 100);
    // A voice that played while muted and was left alone starts its next sound at full volume.
    startedMuted->stop();
    EXPECT_EQ(audio.playSound(&shortSound, false), startedMuted);
    EXPECT_EQ(heard(*startedMuted), 100);
}

// A rollback simulates a frame again: what the frame started the first time is not started twice,
// what it newly asks for is, and a frame's music start holds even if it picks another track now.
TEST_F(AudioManagerTest, AFrameSimulatedAgainStartsOnlyWhatItHadNotStarted) {
    sf::SoundBuffer hit = silence(5);
    sf::SoundBuffer other = silence(5);
    audio.beginFrame(40);
    EXPECT_NE(audio.playSound(&hit, true), nullptr);
    EXPECT_NE(audio.playMusic(&longTrack), nullptr);
    audio.endFrame();
    audio.beginFrame(41);
    EXPECT_NE(audio.playSound(&hit, true), nullptr);
    audio.endFrame();

    audio.beginFrame(40);
    EXPECT_EQ(audio.playSound(&hit, true), nullptr);
    EXPECT_NE(audio.playSound(&hit, true), nullptr) << "a second hit the first pass did not have";
    EXPECT_NE(audio.playSound(&other, false), nullptr);
    EXPECT_EQ(audio.playMusic(&otherTrack), &audio.music());
    EXPECT_EQ(audio.currentTrack(), &longTrack);
    audio.endFrame();
    audio.beginFrame(40);
    EXPECT_EQ(audio.playSound(&hit, true), nullptr);
    EXPECT_EQ(audio.playSound(&hit, true), nullptr);
    EXPECT_EQ(audio.playSound(&other, false), nullptr);
    audio.endFrame();

    int voices = 0;
    for (const sf::Sound& sound : audio.sounds())
        voices += sound.getStatus() == sf::Sound::Playing;
    EXPECT_EQ(voices, 4);
    // A frame number that comes round again in the ring is a new frame; outside a frame all plays.
    audio.beginFrame(40 + AudioManager::RememberedFrames);
    EXPECT_NE(audio.playSound(&hit, true), nullptr);
    audio.endFrame();
    EXPECT_NE(audio.playSound(&hit, true), nullptr);
    EXPECT_NE(audio.playSound(&hit, true), nullptr);
}
} // namespace
