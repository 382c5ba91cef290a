#pragma once
// What kind of move a fighter is in, as the computer opponent reads it off the screen.

#include "model/move.h"

namespace CpuMoveKinds {
inline bool isCustom(int m) {
    return m >= Move::Custom00;
}
inline bool isStance(int m) {
    return m == Move::Stand || m == Move::WalkForwards || m == Move::WalkBackwards || m == Move::Crouch;
}
inline bool isBlocking(int m) {
    return m == Move::StandBlock || m == Move::CrouchBlock;
}
} // namespace CpuMoveKinds
