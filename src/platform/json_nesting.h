#pragma once
// How deeply a JSON text nests arrays and objects, found by one pass over its bytes before it is
// parsed: the parsed value of a deep text is a chain of values as long as the text is deep, and
// copying or walking it recurses once per level, so texts from other machines are measured first.

#include <cstddef>
#include <string_view>

namespace JsonNesting {
// The deepest nesting of the text, counting brackets outside strings; stops counting once it
// passes `limit` (answers limit + 1 then), so a huge text costs no more than it must.
inline int depth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return limit + 1;
        } else if (c == ']' || c == '}') {
            if (depth > 0) depth--;
        }
    }
    return deepest;
}

inline bool within(std::string_view text, int limit) {
    return depth(text, limit) <= limit;
}
} // namespace JsonNesting
