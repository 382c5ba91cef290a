// The entry point: the four services already exist; open the window and run until it closes.
#include "app/globals.h"

int main() {
    g::video.init("Skirmora");
    while (g::video.isOpen()) {
        g::input.pollEvents();
        g::video.clear();
        g::video.display();
    }
    return 0;
}
