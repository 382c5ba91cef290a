#include "model/player_config.h"

#include "model/animation.h"
#include "platform/file_io.h"
#include "platform/json_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

using nlohmann::json;

namespace {
json stringArray(const std::array<std::string, Move::Total>& values) {
    json array = json::array();
    for (const std::string& value : values)
        array.push_back(value);
    return array;
}

void mergeStrings(const json& document, const char* key, std::array<std::string, Move::Total>& values) {
    auto found = document.find(key);
    if (found == document.end() || !found->is_array()) return;
    const size_t count = std::min(found->size(), values.size());
    for (size_t i = 0; i < count; i++)
        if ((*found)[i].is_string()) values[i] = (*found)[i].get<std::string>();
}

PlayerConfig::Cloth readCloth(const json& object) {
    PlayerConfig::Cloth cloth;
    auto name = object.find("name");
    // The colour belongs to a named piece: without a name it is not read.
    if (name == object.end() || !name->is_string()) return cloth;
    cloth.name = name->get<std::string>();
    JsonField::readInt(object, "r", cloth.r);
    JsonField::readInt(object, "g", cloth.g);
    JsonField::readInt(object, "b", cloth.b);
    return cloth;
}

int baseCost(int category) {
    switch (category) {
    case MoveCategory::Normal:
    case MoveCategory::Grab:
    case MoveCategory::AirNormal:
    case MoveCategory::AirGrab:
        return 1;
    case MoveCategory::CommandNormal:
    case MoveCategory::AirCommandNormal:
        return 2;
    case MoveCategory::Special:
    case MoveCategory::AirSpecial:
        return 3;
    case MoveCategory::Super:
    case MoveCategory::AirSuper:
        return 4;
    default:
        return 0;
    }
}
} // namespace

std::string PlayerConfig::saveToText() const {
    json document = json::object();
    if (!clothes.empty()) {
        json array = json::array();
        for (const Cloth& cloth : clothes)
            array.push_back({{"b", cloth.b}, {"g", cloth.g}, {"name", cloth.name}, {"r", cloth.r}});
        document["clothes"] = std::move(array);
    }
    document["motions"] = stringArray(motions);
    document["moves"] = stringArray(moves);
    // A name typed in the creator may not be UTF-8; writing it must not throw.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool PlayerConfig::loadFromText(const std::string& text) {
    if (text.size() > MaxTextSize) return false;
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return false;
    const auto found = document.find("clothes");
    const bool hasClothes = found != document.end() && found->is_array();
    // Every piece is drawn every frame: a list longer than any wardrobe is refused whole.
    if (hasClothes && found->size() > MaxClothes) return false;
    if (hasClothes) {
        clothes.clear();
        for (const json& element : *found)
            if (element.is_object()) clothes.push_back(readCloth(element));
    }
    mergeStrings(document, "moves", moves);
    mergeStrings(document, "motions", motions);
    return true;
}

bool PlayerConfig::saveToFile(std::string path) const {
    return writeFileAtomically(path, saveToText());
}

bool PlayerConfig::loadFromFile(std::string path, std::string* problem) {
    const FileRead read = readFile(path, MaxTextSize);
    if (!read) {
        if (problem && read.status != FileRead::Missing) *problem = read.reason();
        return false;
    }
    if (loadFromText(read.text)) return true;
    if (problem) *problem = "not a fighter (damaged, or beyond the limits of one)";
    return false;
}

int PlayerConfig::calculatePoints(const AnimationSource& animations) const {
    int total = 0;
    for (int slot = Move::Custom00; slot < Move::Total; slot++) {
        const Animation* animation = animations(moves[slot]);
        if (!animation) continue;
        const int base = baseCost(animation->category);
        if (base <= 0) continue;
        // Longer motions are harder to input, so each block of four characters cheapens the move.
        const float length = static_cast<float>(motions[slot].size());
        const float cost = std::roundf(static_cast<float>(base) / (std::floor(length / 4.0f) + 1.0f));
        total = static_cast<int>(static_cast<float>(total) + cost);
    }
    return total;
}
