#pragma once
// What the widgets remember between frames, one entry per player index. Zero at start and kept
// for the whole run; screens never touch it, tests read and seed it. Each array has one more
// entry, a throw-away one for player indices outside 0 to 3.

namespace Menu::memory {
inline constexpr int Players = 4;
inline constexpr int Entries = Players + 1;

extern float scroll[Entries];      // a table's vertical scroll offset, in pixels
extern int items[Entries];         // a table's option count at the previous call
extern int keyboardData[Entries];  // the on-screen keyboard's key selection
extern int motionData[Entries];    // frames left before a motion recording ends
extern int colorSelect[Entries];   // the colour picker's channel: 0 red, 1 green, 2 blue
extern bool pointerLeads[Entries]; // the pointer, not the keys, moved a table's selection last

// The player's entry; for an index outside 0 to 3 the throw-away entry, cleared first.
template <class T> T& of(T (&array)[Entries], int player) {
    if (player >= 0 && player < Players) return array[player];
    array[Players] = T{};
    return array[Players];
}
} // namespace Menu::memory
