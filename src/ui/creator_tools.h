#pragma once
// Small helpers shared by the creator's files: reading a seat's buttons, picking ids and texts
// back out of an option list after a widget has consumed it, sounds, the slot file and the
// looping frame of the list previews.

#include "ui/menu.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace CreatorTools {
inline constexpr const char* MenuFont = "Anton-Regular";
inline constexpr const char* MotionFont = "fight";

// The widgets keep memory for players 0 to 3 only.
int widgetPlayer(int seat);
// `pressed` of a logical button through the seat's bindings; false for a seat without any.
bool seatPressed(int seat, int button);
// Whether the seat's bindings name a device that can press buttons.
bool seatHasController(int seat);

// Stands for "no entry": a blank option or an index outside the list. Never a command id.
inline constexpr int NoId = std::numeric_limits<int>::min();

std::vector<int> idsOf(const std::vector<Menu::Option>& options);
std::vector<std::string> textsOf(const std::vector<Menu::Option>& options);
// The entry at `index`, or NoId / "" when the index lies outside the list.
int idAt(const std::vector<int>& ids, int index);
std::string textAt(const std::vector<std::string>& texts, int index);

void playSound(const char* name);
// One line on standard error. A write that fails (standard error a file on a full disk) leaves
// the stream usable for the next line instead of silencing it for the rest of the run.
void tellStderr(const std::string& line);
// The frame shown at time t of a looping preview: one animation frame per 17 ms.
int loopFrame(int64_t t, int frameCount);
} // namespace CreatorTools
