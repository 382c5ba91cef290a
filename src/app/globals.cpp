#include "app/globals.h"

namespace g {
SaveManager save;
AudioManager audio;
RenderInstance video;
InputInterpreter input;
} // namespace g
