/*
 * Checks that a clothing item loads a texture for each part image found in its folder, takes its
 * name from the folder, and returns false when the folder holds no part image. The fixture makes a
 * fresh folder under data/, named by process id so separate runs do not share it, and removes it
 * afterwards. Textures come from the global save store's getTexture.
 */
#include "model/clothing.h"
#include "services/save.h"

#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// The store opens only paths inside data/, so the items are made in a folder of their own there.
class ClothingLoadTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }

    const fs::path root = fs::path("data") / ("clothing_test_" + std::to_string(getpid()));
    const Clothing::TextureSource textures = [](const fs::path& part) { return g::save.getTexture(part); };
};

TEST_F(ClothingLoadTest, LoadsWhateverPartsTheDirectoryHas) {
    fs::create_directories(root / "hat");
    sf::Image image;
    image.create(2, 2, sf::Color::Red);
    ASSERT_TRUE(image.saveToFile((root / "hat" / "head.png").string()));
    fs::create_directories(root / "empty");

    Clothing hat;
    EXPECT_TRUE(hat.loadFromFile(root / "hat", textures));
    EXPECT_EQ(hat.name, "hat");
    EXPECT_EQ(hat.color, sf::Color::White);
    // Only head.png exists, so every other part's texture must stay null.
    for (int part = 0; part < ClothingPart::Total; part++)
        EXPECT_EQ(hat.textures[part] != nullptr, part == ClothingPart::Head) << ClothingPart::FileName[part];

    Clothing empty;
    EXPECT_FALSE(empty.loadFromFile(root / "empty", textures));
    EXPECT_EQ(empty.name, "empty");
}
} // namespace
