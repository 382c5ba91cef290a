#pragma once
// The options screen: the way to the video settings and the controller settings.

class Options {
public:
    // Runs the screen until the player leaves it or the window closes.
    static void run();

    // Escape backs out of every menu screen, whichever seat's bindings drive it: the default
    // window is borderless, without a close button, so the keyboard needs a way out of its own.
    static bool escapePressed();
};
