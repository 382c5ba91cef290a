// The entry point: the four services already exist; open the window and run until it closes.
#include "app/globals.h"
#include "fight/local_game.h"

int main() {
    g::video.init("Skirmora");
    // Until the main menu exists, the first two saved fighters play match after match.
    while (g::video.isOpen())
        LocalGame::run({g::save.getPlayerConfig(0), g::save.getPlayerConfig(1)});
    return 0;
}
