#include "app/services.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"

Services::Services() {
    g::saveSlot.build();
    g::audioSlot.build();
    g::videoSlot.build();
    g::inputSlot.build();
}

Services::~Services() {
    g::inputSlot.destroy();
    g::videoSlot.destroy();
    g::audioSlot.destroy();
    g::saveSlot.destroy();
}
