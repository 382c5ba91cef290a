#pragma once
// Reading members of the JSON objects in the game's files and messages. Kinds are strict: an
// integer is a number written without fraction or exponent, a float one written with them, and
// a missing member or one of another kind leaves the field as it was.

#include "platform/file_io.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace JsonField {
// The member `key` of `object`, or null when it has none.
inline const nlohmann::json* find(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// An integer member, as its low 32 bits (readers that must refuse wider values check the text).
inline void readInt(const nlohmann::json& object, const char* key, int32_t& out) {
    if (const nlohmann::json* value = find(object, key); value && value->is_number_integer())
        out = static_cast<int32_t>(value->get<int64_t>());
}

inline void readFloat(const nlohmann::json& object, const char* key, float& out) {
    if (const nlohmann::json* value = find(object, key); value && value->is_number_float())
        out = static_cast<float>(value->get<double>());
}

inline void readBool(const nlohmann::json& object, const char* key, bool& out) {
    if (const nlohmann::json* value = find(object, key); value && value->is_boolean())
        out = value->get<bool>();
}

inline void readString(const nlohmann::json& object, const char* key, std::string& out) {
    if (const nlohmann::json* value = find(object, key); value && value->is_string())
        out = value->get<std::string>();
}

// The JSON object of a settings file of at most FileLimit::Settings bytes. False when the file is
// missing, cannot be read or holds no JSON object (a damaged file counts as a missing one: the
// caller keeps its defaults); `problem` (when given) then says why, or stays empty for a missing
// file.
inline bool readSettingsObject(const std::filesystem::path& path, nlohmann::json& document,
                               std::string* problem) {
    const FileRead read = readFile(path, FileLimit::Settings);
    if (!read) {
        if (problem && read.status != FileRead::Missing) *problem = read.reason();
        return false;
    }
    document = nlohmann::json::parse(read.text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        if (problem) *problem = "not a JSON object";
        return false;
    }
    return true;
}
} // namespace JsonField
