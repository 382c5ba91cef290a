#pragma once
// The controller settings screen: one quarter of the window per seat, each with its own table of
// bindings and its own waits, so four players can set up at the same time. Every change is
// written to the seat's bindings file at once. A seat that is given a new device gets a complete
// layout for it, so it can play straight away.

#include "model/button.h"
#include "platform/math.h"
#include "ui/menu.h"

#include <SFML/System/Vector2.hpp>

#include <array>
#include <string>
#include <vector>

class ButtonConfig {
public:
    // Runs the screen until a seat leaves it or the window closes.
    static void run();

    enum class Mode { Browse, WaitForController, WaitForButton };
    enum class Step { Stay, Leave };

    // One seat's panel. The stack holds the table selection at the bottom, then the button being
    // rebound and the cell the wait writes into.
    struct Seat {
        Mode mode = Mode::Browse;
        std::vector<int> stack{0};
        std::string notice; // why the last change was not saved
    };

    // A seat's table, label and value per row: its controller, its nine buttons and "Back".
    static std::vector<Menu::Option> panel(const Button::Config& config);
    static constexpr int Rows = Button::Total + 2;
    // Option index of the label of button k, and of "Back".
    static constexpr int buttonRow(int k) { return 2 + 2 * k; }
    static constexpr int BackIndex = 2 * (Rows - 1);

    // Seat 0 top left, 1 top right, 2 bottom left, 3 bottom right, above the hint bar.
    static Rectangle quarter(int seat, sf::Vector2u window);
    // The part of a quarter that holds the table: below the player's heading, above its key line.
    static Rectangle tableArea(int seat, sf::Vector2u window);
    // Rows shrink so that every row, "Back" included, fits in the table area.
    static float rowHeight(Rectangle table);
    // The line under a seat's table: its keys here, or what it waits for.
    std::string seatHint(int seat) const;

    // One frame between clear and display: the four seats in order. Leave as soon as one seat
    // backs out; the later seats are then not handled.
    Step frame();

    std::array<Seat, 4> seats;

private:
    Step seatFrame(int seat, sf::Vector2u window);
    // Writes the seat's bindings; a file that cannot be written leaves a notice on the panel.
    void store(int seat, const Button::Config& config);
};
