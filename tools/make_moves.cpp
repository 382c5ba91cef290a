// Generates the shipped move set and the ready-made fighters:
//     make_moves <moves-dir> <fighters-dir>
// writes one animation file per move into <moves-dir> and player0.json ... playerN.json into
// <fighters-dir>. The output depends on nothing but this program, so every build makes the
// same files. A fighter over the point budget or naming a move that was not built is an error.

#include "app/services.h"
#include "model/player_config.h"
#include "moves/fighters.h"
#include "moves/specials.h"
#include "moves/stance_moves.h"
#include "services/save.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The game's global services are built before main, and the store asks the display for its
// video modes, which ends the process when there is no display. The data set is assembled during
// set-up, before any display exists, so without one this tool runs itself again under a private
// X server. It runs before every other initialiser; glibc hands it the command line.
__attribute__((constructor(101))) void runWithDisplay(int argc, char** argv, char**) {
    setenv("ALSOFT_DRIVERS", "null", 0); // no sound is played; keep the audio device quiet
    const char* display = std::getenv("DISPLAY");
    if ((display && *display) || std::getenv("SKIRMORA_PRIVATE_DISPLAY")) return;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    setenv("SKIRMORA_PRIVATE_DISPLAY", "1", 1);
    std::vector<char*> command{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), self};
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    execvp(command[0], command.data());
    std::fprintf(stderr, "make_moves: no display and xvfb-run cannot be started\n");
}

MoveSet buildMoves() {
    MoveSet set;
    stance_moves::add(set);
    normals::add(set);
    specials::add(set);
    for (auto& [name, animation] : set)
        animation.name = name;
    return set;
}

// Prices a fighter against the moves just built, through the store the game itself uses.
bool checkFighter(const PlayerConfig& config, const MoveSet& set, std::size_t index) {
    for (int slot = 0; slot < Move::Total; ++slot) {
        if (!config.moves[slot].empty() && !set.contains(config.moves[slot])) {
            std::fprintf(stderr, "make_moves: fighter %zu slot %s names unknown move %s\n", index,
                         Move::String[slot], config.moves[slot].c_str());
            return false;
        }
    }
    const int points = config.calculatePoints(g::save.animationSource);
    if (points > 30) {
        std::fprintf(stderr, "make_moves: fighter %zu costs %d points, over the budget of 30\n", index,
                     points);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const Services services;
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_moves <moves-dir> <fighters-dir>\n");
        return 2;
    }
    const std::filesystem::path movesDir = argv[1];
    const std::filesystem::path fightersDir = argv[2];
    std::error_code error;
    std::filesystem::create_directories(movesDir, error);
    std::filesystem::create_directories(fightersDir, error);

    const MoveSet set = buildMoves();
    for (const auto& [name, animation] : set) {
        animation.saveToFile(movesDir / (name + ".json"));
        if (!std::filesystem::exists(movesDir / (name + ".json"))) {
            std::fprintf(stderr, "make_moves: cannot write %s\n", (movesDir / (name + ".json")).c_str());
            return 1;
        }
        g::save.animationCache[name] = std::make_unique<Animation>(animation);
    }

    const auto& roster = fighters::roster();
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerConfig config = fighters::toConfig(roster[i]);
        if (!checkFighter(config, set, i)) return 1;
        config.saveToFile((fightersDir / ("player" + std::to_string(i) + ".json")).string());
    }
    return 0;
}
