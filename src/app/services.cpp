/*
 * Builds the four global slots in dependency order and destroys them in exactly the reverse order.
 */
#include "app/services.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"

Services::Services(SaveManager::Loading loading) {
    // Only the store receives the loading mode.
    g::saveSlot.build(loading);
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
