// libFuzzer target for the fighter text form, which other players send through the lobby: any
// bytes must be taken or refused without a crash, within the limits, and whatever is taken must
// write a text that reads back to the same fighter. Run it like the other targets: under a
// display, in a folder whose save/addressService points where nothing listens.

#include "model/player_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlayerConfig config;
    if (!config.loadFromText(text)) {
        // Refused: nothing changed.
        if (!(config == PlayerConfig{})) std::abort();
        return 0;
    }
    if (text.size() > PlayerConfig::MaxTextSize || config.clothes.size() > PlayerConfig::MaxClothes)
        std::abort();
    (void)config.calculatePoints(g::save.animationSource);

    // Escapes and replacement characters (for names that are not UTF-8) can lengthen the text.
    const std::string first = config.saveToText();
    if (first.size() > PlayerConfig::MaxTextSize) return 0;
    PlayerConfig again;
    if (!again.loadFromText(first) || again.saveToText() != first) std::abort();
    return 0;
}
