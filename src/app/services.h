#pragma once
// Builds the four process-wide services in the order each needs the ones before it (store,
// audio, window, input) and tears them down in reverse when it goes out of scope. The entry
// point holds one for the run; each test program holds one for all its tests.

#include "services/save.h"

class Services {
public:
    // The game leaves most assets for after its first frame; tests and tools want them at once.
    explicit Services(SaveManager::Loading loading = SaveManager::Loading::AllAtStart);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
};
