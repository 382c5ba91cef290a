/*
 * Defines a fixed roster of fighters, each with a style name, a list of coloured garments and an
 * ordered list of animation and motion pairs, and converts one into a PlayerConfig. roster()
 * builds the whole list once and hands out a reference to it. toConfig copies the garments and
 * fills every slot below Move::Custom00 with the name Move::String holds for that slot. It then
 * places the fighter's own pairs into consecutive custom slots, keeping the order in which they
 * are listed.
 */
#pragma once
// The ready-made fighters seeded into the first save slots: six styles, each within the
// 30-point budget, every stance slot filled with the shared stance moves, and custom slots
// bound in keypad notation (bare button letters for normals, crouching ones told apart by the
// moves' start conditions, and bound again to 2 and their button for a crouch that begins on the
// button's frame).

#include "model/move.h"
#include "model/player_config.h"

#include <string>
#include <utility>
#include <vector>

namespace fighters {

// Colour channels are plain ints that toConfig copies into the config unchanged; nothing here
// checks their range.
struct Garment {
    const char* name;
    int r, g, b;
};

// The order of `moves` decides the slots: the first pair lands in Custom00, the next in Custom00 +
// 1, and so on. One animation may appear more than once with different motions, such as
// "CrouchJab" under "A" and again under "2A", and each copy takes its own slot.
struct Fighter {
    const char* style;
    std::vector<Garment> clothes;
    std::vector<std::pair<const char*, const char*>> moves; // animation, motion
};

// clang-format off
inline const std::vector<Fighter>& roster() {
    // A function-local static, so the vector is built on the first call only, with initialisation
    // that C++11 makes thread-safe. The returned reference then stays valid for the rest of the
    // program.
    static const std::vector<Fighter> all = {
        {"rushdown",
         {{"shorts", 200, 40, 40}, {"shirt", 240, 240, 240}, {"gloves", 220, 30, 30}, {"hair", 30, 25, 20},
          {"headband", 230, 30, 30}},
         {{"Jab", "A"}, {"StraightPunch", "B"}, {"Roundhouse", "C"}, {"CrouchJab", "A"}, {"CrouchKick", "B"},
          {"Sweep", "C"}, {"AirJab", "A"}, {"AirKick", "B"}, {"AirStomp", "C"}, {"JabFollow", "A"},
          {"ChainKick", "B"}, {"StepKick", "6B"}, {"RushPunch", "236A"}, {"SpinKick", "214B"},
          {"RisingUppercut", "623C"}, {"FuryBarrage", "236236C"}, {"Throw", "A+B"}, {"AirThrow", "A+B"},
          {"DiveKick", "236B"}, {"CrouchJab", "2A"}, {"CrouchKick", "2B"}, {"Sweep", "2C"}}},
        {"long reach",
         {{"trousers", 40, 60, 140}, {"jacket", 70, 150, 220}, {"belt", 240, 200, 60}, {"mask", 30, 30, 60}},
         {{"Jab", "A"}, {"FrontKick", "B"}, {"Roundhouse", "C"}, {"CrouchUppercut", "D"}, {"CrouchJab", "A"},
          {"CrouchPunch", "B"}, {"Sweep", "C"}, {"AirJab", "A"}, {"AirKick", "B"}, {"BackFist", "4B"},
          {"SlideKick", "3C"}, {"PalmBlast", "236C"}, {"RushPunch", "236A"}, {"MeteorKick", "214214D"},
          {"Throw", "A+B"}, {"AirDropElbow", "2C"}, {"AirStorm", "236236C"}, {"CrouchUppercut", "2D"},
          {"CrouchJab", "2A"}, {"CrouchPunch", "2B"}, {"Sweep", "2C"}}},
        {"grappler",
         {{"trousers", 70, 50, 30}, {"boots", 40, 30, 20}, {"belt", 200, 160, 40}, {"helmet", 150, 150, 160}},
         {{"Jab", "A"}, {"StraightPunch", "B"}, {"Haymaker", "C"}, {"Sweep", "D"}, {"CrouchPunch", "A"},
          {"CrouchKick", "B"}, {"CrouchUppercut", "C"}, {"AirKick", "B"}, {"AirStomp", "C"},
          {"HookFollow", "C"}, {"CommandGrab", "63214C"}, {"Throw", "A+B"}, {"AirThrow", "A+B"},
          {"ShoulderCharge", "41236D"}, {"RisingUppercut", "623C"}, {"StepKick", "6B"},
          {"MeteorKick", "214214D"}, {"Sweep", "2D"}, {"CrouchPunch", "2A"}, {"CrouchKick", "2B"},
          {"CrouchUppercut", "2C"}}},
        {"all-rounder",
         {{"trousers", 230, 230, 230}, {"jacket", 230, 230, 230}, {"belt", 20, 20, 20}, {"headband", 40, 40, 200}},
         {{"Jab", "A"}, {"StraightPunch", "B"}, {"FrontKick", "C"}, {"Roundhouse", "D"}, {"CrouchJab", "A"},
          {"CrouchKick", "B"}, {"CrouchUppercut", "C"}, {"Sweep", "D"}, {"AirJab", "A"}, {"AirKick", "B"},
          {"AirStomp", "C"}, {"JabFollow", "A"}, {"HookFollow", "C"}, {"RushPunch", "236A"},
          {"RisingUppercut", "623C"}, {"SpinKick", "214B"}, {"FuryBarrage", "236236C"}, {"Throw", "A+B"},
          {"AirSpinKick", "214B"}, {"CrouchJab", "2A"}, {"CrouchKick", "2B"}, {"CrouchUppercut", "2C"},
          {"Sweep", "2D"}}},
        {"kicker",
         {{"shorts", 30, 160, 90}, {"tanktop", 250, 250, 250}, {"boots", 250, 250, 250}, {"gloves", 250, 250, 250},
          {"hair", 230, 190, 90}},
         {{"SnapKick", "A"}, {"FrontKick", "B"}, {"Roundhouse", "C"}, {"CrouchKick", "A"}, {"CrouchPunch", "B"},
          {"Sweep", "C"}, {"AirKick", "A"}, {"AirJab", "B"}, {"AirStomp", "C"}, {"StepKick", "6B"},
          {"SlideKick", "3C"}, {"SpinKick", "214B"}, {"DiveKick", "236B"}, {"AirSpinKick", "214B"},
          {"MeteorKick", "214214D"}, {"AirStorm", "236236C"}, {"Throw", "A+B"}, {"CrouchKick", "2A"},
          {"CrouchPunch", "2B"}, {"Sweep", "2C"}}},
        {"brawler",
         {{"trousers", 20, 20, 20}, {"jacket", 160, 30, 30}, {"gloves", 20, 20, 20}, {"mask", 160, 30, 30}},
         {{"Jab", "A"}, {"StraightPunch", "B"}, {"Haymaker", "C"}, {"Roundhouse", "D"}, {"HookFollow", "C"},
          {"CrouchJab", "A"}, {"CrouchPunch", "B"}, {"CrouchUppercut", "C"}, {"Sweep", "D"}, {"AirJab", "A"},
          {"AirStomp", "C"}, {"BackFist", "4B"}, {"ShoulderCharge", "41236D"}, {"PalmBlast", "236C"},
          {"CommandGrab", "63214C"}, {"FuryBarrage", "236236C"}, {"AirDropElbow", "2C"}, {"Throw", "A+B"},
          {"CrouchJab", "2A"}, {"CrouchPunch", "2B"}, {"CrouchUppercut", "2C"}, {"Sweep", "2D"}}},
    };
    return all;
}
// clang-format on

inline PlayerConfig toConfig(const Fighter& f) {
    // Fields that this function does not set keep PlayerConfig's own defaults.
    PlayerConfig c;
    for (const Garment& g : f.clothes)
        c.clothes.push_back({g.name, g.r, g.g, g.b});
    // Every fighter gets the same names in these slots, taken from Move::String by slot index;
    // their motions are left untouched.
    for (int slot = 0; slot < Move::Custom00; ++slot)
        c.moves[slot] = Move::String[slot];
    // Custom slots fill in list order, so rushdown's 22 pairs occupy Custom00 through Custom00 +
    // 21.
    int slot = Move::Custom00;
    for (const auto& [animation, motion] : f.moves) {
        c.moves[slot] = animation;
        // The motion text is stored exactly as written in keypad notation, for example "236A" or
        // "A+B", with no parsing here.
        c.motions[slot] = motion;
        ++slot;
    }
    return c;
}

} // namespace fighters
