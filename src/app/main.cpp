// The entry point: answer the command line, make sure there is a display to open a window on,
// build the four services, open the window and run the main menu until the window closes.
#include "app/replay_verify.h"
#include "app/services.h"
#include "platform/file_io.h"
#include "services/render_instance.h"
#include "ui/main_menu.h"
#include "ui/startup_problem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char* const Usage =
    "Usage: skirmora [--help] [--version] [--verify-replay FILE]\n"
    "A fighting game for two or four players, on one machine or online.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "  --verify-replay FILE\n"
    "             play the replay FILE without a window and say whether it still\n"
    "             matches the recorded match (exit status 0), no longer does (1) or\n"
    "             cannot be read (2)\n"
    "\n"
    "Installed, the game reads its data from /usr/share/games/skirmora and keeps saves,\n"
    "settings in $XDG_DATA_HOME/skirmora (~/.local/share/skirmora); run from\n"
    "its build folder, it uses data/ and save/ of the working directory.\n";
} // namespace

int main(int argc, char** argv) {
    const char* replay = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("skirmora %s\n", SKIRMORA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--verify-replay") == 0 && i + 1 < argc) {
            replay = argv[++i];
            continue;
        }
        std::fprintf(stderr, "skirmora: unknown option '%s'; try 'skirmora --help'\n", argv[i]);
        return 2;
    }
    // Without a display the media library would abort the process when it builds the window
    // service, which even a replay check builds (the match reads its camera).
    if (!displayAvailable()) {
        std::fputs("skirmora: cannot open a display (is DISPLAY set?); the game needs a graphical session\n",
                   stderr);
        return 1;
    }
    // A replay is checked without opening the window, and only the moves are read for it.
    if (replay != nullptr) {
        const Services services(SaveManager::Loading::MovesOnly);
        return ReplayVerify::run(replay);
    }
    // A save under a file-size limit must fail like a full disk, not end the game.
    keepRunningPastFileSizeLimit();
    const Services services(SaveManager::Loading::FontsFirst);
    g::video.init("Skirmora");
    // A data set the game cannot play with is said in the window first, not only on stderr.
    const std::string problem = StartupProblem::check();
    if (!problem.empty() && !StartupProblem::run(problem)) return 0;
    MainMenu::run();
    return 0;
}
