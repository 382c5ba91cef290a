#pragma once
// Builds the four process-wide services in the order each needs the ones before it (store,
// audio, window, input) and tears them down in reverse when it goes out of scope. The entry
// point holds one for the run; each test program holds one for all its tests.

class Services {
public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
};
