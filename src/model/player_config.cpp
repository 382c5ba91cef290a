#include "model/player_config.h"

#include "model/animation.h"
#include "platform/file_io.h"
#include "platform/json_fields.h"
#include "platform/json_nesting.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A colour outside 0-255 is clamped (it would wrap when drawn); `clamped` notes that it was.
void readColour(const json& object, const char* key, int32_t& value, bool& clamped) {
    const json* found = JsonField::find(object, key);
    if (!found || !found->is_number_integer()) return;
    const int64_t wide = found->is_number_unsigned()
                             ? static_cast<int64_t>(std::min<uint64_t>(found->get<uint64_t>(), 256))
                             : found->get<int64_t>();
    value = static_cast<int32_t>(std::clamp<int64_t>(wide, 0, 255));
    clamped = clamped || wide != value;
}

PlayerConfig::Cloth readCloth(const json& object, bool& clamped) {
    PlayerConfig::Cloth cloth;
    auto name = object.find("name");
    // The colour belongs to a named piece: without a name it is not read.
    if (name == object.end() || !name->is_string()) return cloth;
    cloth.name = name->get<std::string>();
    readColour(object, "r", cloth.r, clamped);
    readColour(object, "g", cloth.g, clamped);
    readColour(object, "b", cloth.b, clamped);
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
    if (!name.empty()) document["name"] = name;
    // A name typed in the creator may not be UTF-8; writing it must not throw.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool PlayerConfig::loadFromText(const std::string& text, std::string* problem) {
    const auto refuse = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    if (problem) problem->clear();
    if (text.size() > MaxTextSize)
        return refuse("its text is longer than " + std::to_string(MaxTextSize) + " bytes");
    if (!JsonNesting::within(text, MaxNesting))
        return refuse("its text nests deeper than " + std::to_string(MaxNesting) + " levels");
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return refuse("its text is not a fighter");
    const auto found = document.find("clothes");
    const bool hasClothes = found != document.end() && found->is_array();
    // Every piece is drawn every frame: a list longer than any wardrobe is refused whole.
    if (hasClothes && found->size() > MaxClothes)
        return refuse("it wears more than " + std::to_string(MaxClothes) + " clothes");
    bool clamped = false;
    if (hasClothes) {
        clothes.clear();
        for (const json& element : *found)
            if (element.is_object()) clothes.push_back(readCloth(element, clamped));
    }
    mergeStrings(document, "moves", moves);
    mergeStrings(document, "motions", motions);
    if (const json* named = JsonField::find(document, "name"); named && named->is_string())
        name = named->get<std::string>().substr(0, MaxNameSize);
    if (clamped && problem) *problem = "its colours are outside 0 to 255";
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

std::string PlayerConfig::getName() const {
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

int PlayerConfig::motionEffort(const std::string& motion) {
    constexpr char Letters[] = "ABCDP";
    int effort = 0;
    char lastDirection = 0;
    // The letter of the current press that comes last in the buffer's order, -1 before any: a
    // press writes every held button with it, so letters in that order come with one press.
    int lastLetter = -1;
    for (const char c : motion) {
        const char* letter = c != '\0' ? std::strchr(Letters, c) : nullptr;
        if (c >= '1' && c <= '9') {
            // Each digit starts a new entry of the buffer, whose letters need a press of its own.
            lastLetter = -1;
            if (c != '5' && c != lastDirection) effort++;
            if (c != '5') lastDirection = c;
        } else if (c == '|') {
            lastLetter = -1;
        } else if (letter != nullptr) {
            const int index = static_cast<int>(letter - Letters);
            if (index <= lastLetter || lastLetter < 0) effort++;
            lastLetter = index;
            lastDirection = 0;
        }
    }
    return effort;
}

int PlayerConfig::calculatePoints(const AnimationSource& animations) const {
    int total = 0;
    for (int slot = Move::Custom00; slot < Move::Total; slot++) {
        const Animation* animation = animations(moves[slot]);
        if (!animation) continue;
        const int base = baseCost(animation->category);
        if (base <= 0) continue;
        // Longer motions are harder to input, so each block of four characters the player must
        // enter cheapens the move; padding that standing still enters cheapens nothing.
        const float length = static_cast<float>(motionEffort(motions[slot]));
        const float cost = std::roundf(static_cast<float>(base) / (std::floor(length / 4.0f) + 1.0f));
        total = static_cast<int>(static_cast<float>(total) + cost);
    }
    return total;
}
