#pragma once
// Reading members of the JSON objects in the game's files and messages. Kinds are strict: an
// integer is a number written without fraction or exponent, a float one written with them, and
// a missing member or one of another kind leaves the field as it was.

#include <nlohmann/json.hpp>

#include <cstdint>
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
} // namespace JsonField
