#pragma once
// One clothing item: up to twelve part textures, shared with the store, and a tint colour.
// A fighter is drawn as a list of items; the first (the skin) is the base layer.

#include <SFML/Graphics/Color.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace sf {
class Texture;
}

namespace ClothingPart {
enum : int {
    TorsoFront,
    TorsoBack,
    Neck,
    UpperArm,
    ForeArm,
    Pelvis,
    Thigh,
    Calf,
    HandFront,
    HandBack,
    Foot,
    Head,
    Total
};
// File names of the part textures inside an item's directory, by part.
extern const char* const FileName[Total];
} // namespace ClothingPart

class Clothing {
public:
    std::string name;
    sf::Color color = sf::Color::White;
    std::array<sf::Texture*, ClothingPart::Total> textures{};

    // The part textures are looked up through `textures` (the store's cache): an item is its
    // directory's pictures, loaded once however many items share them.
    using TextureSource = std::function<sf::Texture*(const std::filesystem::path&)>;
    bool loadFromFile(std::filesystem::path directory, const TextureSource& textures);
};
