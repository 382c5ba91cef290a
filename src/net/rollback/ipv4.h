#pragma once
// Dotted decimal IPv4 text, as the session's callers give peers' addresses.

#include <cstdint>
#include <cstdio>

namespace rollback {

// Reads "a.b.c.d" from a NUL-terminated text of at most `capacity` bytes into host byte order;
// false for anything else.
inline bool parseIpv4(const char* text, size_t capacity, uint32_t* ip) {
    if (!text) return false;
    // Looked at byte by byte: a short text must not be read past its end.
    size_t length = 0;
    while (length < capacity && text[length] != '\0')
        length++;
    if (length == capacity) return false;
    unsigned a, b, c, d;
    char end;
    if (std::sscanf(text, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return false;
    *ip = a << 24 | b << 16 | c << 8 | d;
    return true;
}

} // namespace rollback
