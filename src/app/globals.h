#pragma once
// The four process-wide services. They are defined together in one translation unit so that
// they are built in the order store, audio, window, input and torn down in reverse.

#include "app/render_instance.h"
#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/save.h"

namespace g {
extern SaveManager save;
extern AudioManager audio;
extern RenderInstance video;
extern InputInterpreter input;
} // namespace g
