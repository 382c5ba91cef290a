// Developer tool: the fighter creator in a window of its own, without the character select.
// Run it from a runtime folder (data/ and save/ beside it):
//   try_creator [columns]     columns 1 to 4, one creator per seat, side by side
// A creator that confirms prints its fighter's text; backing out of every grid quits.
#include "app/services.h"
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "ui/creator.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const Services services;
    const int columns = argc > 1 ? std::atoi(argv[1]) : 1;
    if (columns < 1 || columns > 4) {
        std::fprintf(stderr, "usage: try_creator [columns 1-4]\n");
        return 2;
    }
    g::video.init("Skirmora creator");
    std::vector<Creator> creators(static_cast<size_t>(columns));
    for (int seat = 0; seat < columns; seat++) {
        creators[seat].fighter.seat = seat;
        creators[seat].playerCount = columns;
    }
    std::vector<bool> reported(creators.size(), false);
    while (g::video.isOpen()) {
        g::input.pollEvents();
        g::video.clear();
        bool allCancelled = true;
        for (size_t i = 0; i < creators.size(); i++) {
            Creator& creator = creators[i];
            if (!creator.cancelled) creator.update();
            allCancelled = allCancelled && creator.cancelled;
            if (creator.ready && !reported[i]) {
                std::printf("seat %zu: %s\n", i, creator.fighter.config.saveToText().c_str());
                std::fflush(stdout);
            }
            reported[i] = creator.ready;
        }
        g::video.display();
        if (allCancelled) break;
    }
    return 0;
}
