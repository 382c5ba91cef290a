/*
 * Packs one frame of a seat's logical buttons into a word, querying the input interpreter through
 * the seat's saved bindings for the controller and the codes.
 */
#include "input/seat_input.h"

#include "input/input_interpreter.h"
#include "services/save.h"

namespace {
constexpr int AttackButtons[] = {Button::A, Button::B, Button::C, Button::D, Button::Taunt};
constexpr int Directions[] = {Button::Up, Button::Down, Button::Left, Button::Right};

// Bit n of the word is logical button n.
void set(uint32_t& word, int button, bool down) {
    // Only sets bits, so the word must start at zero.
    if (down) word |= 1u << button;
}
} // namespace

Button::Flag SeatInput::read(int seat) {
    if (seat < 0 || seat > 3) return {};
    const Button::Config bindings = g::save.getButtonConfig(seat);
    uint32_t word = 0;
    bool attack = false;
    for (const int b : AttackButtons)
        attack = attack || g::input.pressed(bindings.index, bindings.button[b]);
    // With A held and B just pressed, both bits are set; with both merely held, neither is.
    if (attack) {
        for (const int b : AttackButtons)
            set(word, b, g::input.held(bindings.index, bindings.button[b]));
    }
    for (const int b : Directions)
        set(word, b, g::input.held(bindings.index, bindings.button[b]));
    return Button::Flag::fromWord(word);
}
