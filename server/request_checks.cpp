/*
 * Validates request text without a server: a strict decimal reader underlies the IPv4, port and
 * peer-address checks, and a bracket counter bounds JSON depth before a fighter text is parsed.
 */
#include "server/request_checks.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lobby {
namespace {
// A decimal number of 1 to `maxDigits` digits with no sign or leading zeros, at most `maxValue`.
std::optional<int> decimal(std::string_view text, size_t maxDigits, int maxValue) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    // "0" is accepted, "07" is not.
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // With the callers' limits of 3 and 5 digits the value stays at most 99999, so it cannot
        // overflow.
        value = value * 10 + (c - '0');
    }
    if (value > maxValue) return std::nullopt;
    return value;
}
} // namespace

bool isIPv4(std::string_view text) {
    for (int octet = 0; octet < 4; octet++) {
        // The first three octets end at the next dot and the last one takes the rest, so
        // "1.2.3.4.5" fails because its last part "4.5" is not a number.
        const size_t end = octet < 3 ? text.find('.') : text.size();
        if (end == std::string_view::npos || !decimal(text.substr(0, end), 3, 255)) return false;
        text.remove_prefix(octet < 3 ? end + 1 : end);
    }
    return text.empty();
}

std::optional<int> declaredPort(std::string_view remote) {
    const size_t colon = remote.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = remote.substr(0, colon);
    // An empty host is accepted for the ":port" form.
    if (!host.empty() && !isIPv4(host)) return std::nullopt;
    const std::optional<int> port = decimal(remote.substr(colon + 1), 5, 65535);
    // Port 0 is rejected even though it is at most 65535.
    if (!port || *port == 0) return std::nullopt;
    return port;
}

std::optional<std::string> peerIPv4(std::string_view address) {
    constexpr std::string_view mapped = "::ffff:";
    if (address.size() > mapped.size() && address.substr(0, mapped.size()) == mapped)
        address.remove_prefix(mapped.size());
    if (!isIPv4(address)) return std::nullopt;
    return std::string(address);
}

int jsonNesting(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\')
                i++;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            depth--;
    }
    return deepest;
}

bool isFighterText(const std::string& text, size_t maxBytes) {
    if (text.size() > maxBytes || jsonNesting(text) > 4) return false;
    // Parsing without exceptions yields a discarded value on bad JSON instead of throwing.
    const nlohmann::json fighter = nlohmann::json::parse(text, nullptr, false);
    return !fighter.is_discarded() && fighter.is_object();
}

} // namespace lobby
