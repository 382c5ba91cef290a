#pragma once
// A fighter's nine logical buttons: a seat's binding of each to a physical button, and one
// frame of pressed buttons as a 4-byte word, which is also what peers send each other.

#include <cstdint>
#include <filesystem>
#include <string>

// Controller slots of the input devices: joysticks 0 to 7, then the keyboard and the mouse.
namespace ControllerSlot {
inline constexpr int Joysticks = 8;
inline constexpr int Keyboard = 8;
inline constexpr int Mouse = 9;
inline constexpr int Total = 10;
} // namespace ControllerSlot

// A joystick's button codes: its buttons from 0; then two codes per axis from 32 (axis a pushed
// positive is 32 + 2a, negative 33 + 2a); then four codes that are a direction of the stick or the
// hat, whichever is pushed, so one binding covers both.
namespace PadCode {
inline constexpr int FirstAxis = 32;
inline constexpr int Axes = 8;
inline constexpr int StickOrHatUp = FirstAxis + 2 * Axes;
inline constexpr int StickOrHatDown = StickOrHatUp + 1;
inline constexpr int StickOrHatLeft = StickOrHatUp + 2;
inline constexpr int StickOrHatRight = StickOrHatUp + 3;
inline constexpr int End = StickOrHatUp + 4;
// Where the usual pads put their buttons: the bottom, right, left and top face buttons, and start.
inline constexpr int FaceBottom = 0;
inline constexpr int FaceRight = 1;
inline constexpr int FaceLeft = 2;
inline constexpr int FaceTop = 3;
inline constexpr int Start = 7;
} // namespace PadCode

namespace Button {
enum : int { Up, Down, Left, Right, A, B, C, D, Taunt, Total };
extern const char* const String[Total + 1];

// Frames of input a fighter remembers.
inline constexpr int History = 30;

struct Config {
    int index = -1;     // controller slot: 0-7 joystick, 8 keyboard, 9 mouse; -1 none
    int button[9] = {}; // button code on that slot, by logical button

    // Layers the file's integer members over this object; false when it is missing, cannot be
    // taken or is not a JSON object, and then `problem` (when given) says why, or stays empty
    // for a missing file.
    bool loadFromFile(std::filesystem::path path, std::string* problem = nullptr);
    // Writes compact sorted JSON; a crash mid-write keeps the previous file. False when nothing
    // was written.
    bool saveToFile(std::filesystem::path path) const;
};

// The bindings a seat starts with: WASD and U J I O ; for seat 0, the arrows and the numeric pad
// for seat 1, and no controller for seats 2 and 3.
Config defaultConfig(int seat);
// A complete layout for `seat` on the device in `slot`, so a seat works the moment it gets one:
// on the keyboard the seat's own keys (seats 2 and 3 have theirs too, clear of the first two);
// on a joystick with `padButtons` buttons (0: not known) the directions on the stick and the hat,
// A B C D on the left, bottom, top and right face buttons (B chooses and D goes back in menus, as
// the bottom and right buttons usually do) and taunt on start. Any other slot: no controller.
Config layoutFor(int seat, int slot, unsigned padButtons = 0);

// Bit n is logical button n, in a little-endian 32-bit word; bits 9 to 31 stay zero.
struct Flag {
    uint32_t Up : 1;
    uint32_t Down : 1;
    uint32_t Left : 1;
    uint32_t Right : 1;
    uint32_t A : 1;
    uint32_t B : 1;
    uint32_t C : 1;
    uint32_t D : 1;
    uint32_t Taunt : 1;
    uint32_t unused : 23;

    Flag() : Up(0), Down(0), Left(0), Right(0), A(0), B(0), C(0), D(0), Taunt(0), unused(0) {}

    uint32_t toWord() const;
    static Flag fromWord(uint32_t word);
    bool operator==(const Flag& other) const { return toWord() == other.toWord(); }
};
static_assert(sizeof(Flag) == 4);
} // namespace Button
