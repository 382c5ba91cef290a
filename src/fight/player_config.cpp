/*
 * Saves a fighter's configuration as JSON text or file, loads it back by merging, and prices its
 * custom moves. Loading keeps the old values for anything missing or malformed: text that does not
 * parse, or is not an object, changes nothing, and only a clothes array replaces the clothing.
 */
#include "fight/player_config.h"

#include "app/globals.h"
#include "services/file_io.h"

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

// Only the first Move::Total entries are read; a non-string entry or a shorter array leaves the
// remaining slots as they were, so three strings set slots 0 to 2.
void mergeStrings(const json& document, const char* key, std::array<std::string, Move::Total>& values) {
    auto found = document.find(key);
    if (found == document.end() || !found->is_array()) return;
    const size_t count = std::min(found->size(), values.size());
    for (size_t i = 0; i < count; i++)
        if ((*found)[i].is_string()) values[i] = (*found)[i].get<std::string>();
}

void readInteger(const json& object, const char* key, int32_t& value) {
    auto found = object.find(key);
    // Only an integer is taken, so 1.5 leaves the old value; a wider integer is cast down to 32
    // bits.
    if (found != object.end() && found->is_number_integer())
        value = static_cast<int32_t>(found->get<int64_t>());
}

PlayerConfig::Cloth readCloth(const json& object) {
    PlayerConfig::Cloth cloth;
    auto name = object.find("name");
    // The colour belongs to a named piece: without a name it is not read.
    if (name == object.end() || !name->is_string()) return cloth;
    cloth.name = name->get<std::string>();
    readInteger(object, "r", cloth.r);
    readInteger(object, "g", cloth.g);
    readInteger(object, "b", cloth.b);
    return cloth;
}

// Categories outside these cost 0, which calculatePoints skips.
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

void PlayerConfig::loadFromText(const std::string& text) {
    // Parsing without exceptions marks bad text as discarded instead.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return;
    if (auto found = document.find("clothes"); found != document.end() && found->is_array()) {
        clothes.clear();
        // Non-object elements are dropped, but an object without a name still adds a default
        // piece.
        for (const json& element : *found)
            if (element.is_object()) clothes.push_back(readCloth(element));
    }
    mergeStrings(document, "moves", moves);
    mergeStrings(document, "motions", motions);
}

void PlayerConfig::saveToFile(std::string path) const {
    writeFileAtomically(path, saveToText());
}

void PlayerConfig::loadFromFile(std::string path) {
    // A file that cannot be read leaves the configuration unchanged.
    if (auto text = readWholeFile(path)) loadFromText(*text);
}

int PlayerConfig::calculatePoints() const {
    int total = 0;
    // Only custom slots are priced, and a slot whose name the store does not know is free.
    for (int slot = Move::Custom00; slot < Move::Total; slot++) {
        const Animation* animation = g::save.getAnimation(moves[slot]);
        if (!animation) continue;
        const int base = baseCost(animation->category);
        if (base <= 0) continue;
        // Longer motions are harder to input, so each block of four characters cheapens the move.
        const float length = static_cast<float>(motions[slot].size());
        // Each full block of four characters adds one to the divisor: base 3 with a 4-character
        // motion gives 3/2, rounded to 2, and with 9 characters gives 3/3 = 1.
        const float cost = std::roundf(static_cast<float>(base) / (std::floor(length / 4.0f) + 1.0f));
        total = static_cast<int>(static_cast<float>(total) + cost);
    }
    return total;
}
