// The entry point: the four services already exist; open the window and run the main menu until
// the window closes.
#include "app/globals.h"
#include "ui/main_menu.h"

int main() {
    g::video.init("Skirmora");
    MainMenu::run();
    return 0;
}
