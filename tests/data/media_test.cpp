// The shipped media, loaded the way the game loads them: a store built in a scratch working
// directory whose data/ is the assembled data set of the checkout. Every name the game asks for
// must be there and load; sounds must start at once and never clip; tracks must be long enough;
// clothing must sit on the skin (same texture sizes) and be light enough to take a tint.
#include "model/clothing.h"
#include "services/save.h"
#include "support/store_workdir.h"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/SoundBuffer.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::filesystem::path ShippedData = std::filesystem::path(SKIRMORA_SOURCE_DIR) / "runtime" / "data";

class ShippedMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The set-up always assembles the data set, so its absence is a failure, not a skip.
        ASSERT_TRUE(std::filesystem::is_directory(ShippedData))
            << ShippedData << " is missing: run tools/make_data.sh build/release runtime";
        workDir = std::make_unique<StoreWorkDir>();
        std::filesystem::create_directory_symlink(ShippedData, workDir->root() / "data");
        store = std::make_unique<SaveManager>();
    }
    static void TearDownTestSuite() {
        store.reset();
        workDir.reset();
    }
    void SetUp() override { ASSERT_TRUE(store) << "no data set to test"; }

    static std::unique_ptr<StoreWorkDir> workDir;
    static std::unique_ptr<SaveManager> store;
};
std::unique_ptr<StoreWorkDir> ShippedMedia::workDir;
std::unique_ptr<SaveManager> ShippedMedia::store;

int peakOf(const sf::Int16* samples, std::size_t count) {
    int peak = 0;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// Full scale is 32767; a sample there (or beyond, -32768) means the waveform was cut off.
constexpr int ClipLevel = 32767;

TEST_F(ShippedMedia, EverySoundLoadsStartsAtOnceAndNeverClips) {
    std::vector<std::string> names = {
        "block",        "hit_light",     "hit_hard",        "error",        "cycle",
        "select",       "round_final",   "announcer_fight", "announcer_ko", "announcer_timeup",
        "whoosh_light", "whoosh_medium", "whoosh_heavy",    "step",         "jump",
        "land",         "super"};
    for (int round = 1; round <= 9; ++round)
        names.push_back("round_" + std::to_string(round));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const sf::SoundBuffer* sound = store->getSound(name);
        ASSERT_NE(sound, nullptr);
        ASSERT_GT(sound->getSampleCount(), 0u);
        const std::size_t count = std::size_t(sound->getSampleCount());
        EXPECT_LT(peakOf(sound->getSamples(), count), ClipLevel);
        // Within the first 20 ms the sound is already at least 5% of full scale: a hit is heard
        // on the frame it is played, not after a gap.
        const std::size_t head =
            std::min(count, std::size_t(sound->getSampleRate() / 50) * sound->getChannelCount());
        EXPECT_GE(peakOf(sound->getSamples(), head), ClipLevel / 20);
    }
}

TEST_F(ShippedMedia, EveryTrackIsLongSmallAndUnclipped) {
    for (const char* name : {"Leaving Home", "Metalmania", "Rocket Power", "Exhilarate", "Ready Aim Fire"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path* track = store->getMusic(name);
        ASSERT_NE(track, nullptr);
        sf::InputSoundFile music;
        ASSERT_TRUE(music.openFromFile(track->string()));
        EXPECT_GE(music.getDuration().asSeconds(), 90.f);
        // Mono at 22 kHz keeps the shipped files small.
        EXPECT_EQ(music.getChannelCount(), 1u);
        EXPECT_LE(music.getSampleRate(), 22050u);
        std::vector<sf::Int16> samples(static_cast<std::size_t>(music.getSampleCount()));
        samples.resize(static_cast<std::size_t>(music.read(samples.data(), samples.size())));
        EXPECT_LT(peakOf(samples.data(), samples.size()), ClipLevel);
    }
}

TEST_F(ShippedMedia, FontsLoadAndFightDigitsDrawArrows) {
    ASSERT_NE(store->getFont("Anton-Regular"), nullptr);
    sf::Font* fight = store->getFont("fight");
    ASSERT_NE(fight, nullptr);
    auto box = [&](char c) { return fight->getGlyph(sf::Uint32(c), 64, false).bounds; };
    for (char c : std::string("123456789+|ABCDPXO")) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_GT(box(c).width, 0.f);
        EXPECT_GT(box(c).height, 0.f);
    }
    // Numerals are taller than wide; the arrows for left and right are wider than tall, those for
    // up and down taller than wide, and the neutral dot is round.
    for (char c : {'4', '6'})
        EXPECT_GT(box(c).width, 1.1f * box(c).height) << c;
    for (char c : {'2', '8'})
        EXPECT_GT(box(c).height, 1.1f * box(c).width) << c;
    EXPECT_NEAR(box('5').width, box('5').height, 2.f);
    EXPECT_LT(box('5').height, 0.7f * box('A').height);
}

TEST_F(ShippedMedia, StageFillsTheArenaWithoutDistortion) {
    const sf::Texture* stage = store->getStage(0);
    ASSERT_NE(stage, nullptr);
    // Stretched over 768 x 256 world units: a 3:1 picture keeps its proportions.
    const sf::Vector2u size = stage->getSize();
    EXPECT_EQ(size.x, 3 * size.y);
    EXPECT_GE(size.y, 256u);
}

// Mean brightness (0-255) of the opaque pixels of an image.
double meanOpaqueBrightness(const sf::Image& image) {
    double sum = 0;
    int count = 0;
    for (unsigned y = 0; y < image.getSize().y; ++y)
        for (unsigned x = 0; x < image.getSize().x; ++x) {
            const sf::Color c = image.getPixel(x, y);
            if (c.a < 128) continue;
            sum += (c.r + c.g + c.b) / 3.0;
            ++count;
        }
    return count ? sum / count : 0.0;
}

TEST_F(ShippedMedia, GarmentsMatchTheSkinAndTakeTints) {
    const Clothing* skin = store->getClothing("skin");
    ASSERT_NE(skin, nullptr);
    for (int part = 0; part < ClothingPart::Total; ++part)
        EXPECT_NE(skin->textures[std::size_t(part)], nullptr) << ClothingPart::FileName[part];

    int garments = 0;
    for (const std::string& name : store->getClothingList()) {
        if (name == "skin") continue;
        ++garments;
        const Clothing* item = store->getClothing(name);
        ASSERT_NE(item, nullptr) << name;
        for (int part = 0; part < ClothingPart::Total; ++part) {
            const sf::Texture* texture = item->textures[std::size_t(part)];
            if (!texture || !skin->textures[std::size_t(part)]) continue;
            SCOPED_TRACE(name + "/" + ClothingPart::FileName[part]);
            // A size other than the skin's would draw the piece larger or smaller than the body.
            const sf::Vector2u skinSize = skin->textures[std::size_t(part)]->getSize();
            EXPECT_EQ(texture->getSize().x, skinSize.x);
            EXPECT_EQ(texture->getSize().y, skinSize.y);
            // Tints multiply: a dark texture would swallow the player's colour.
            EXPECT_GT(meanOpaqueBrightness(texture->copyToImage()), 170.0);
        }
    }
    EXPECT_GE(garments, 8);
}

} // namespace
