#include "net/input_delay.h"

#include "services/online_settings.h"

#include <algorithm>

int InputDelay::forRoundTrip(int roundTripMs) {
    if (roundTripMs < 0) return 0;
    // Half the round trip in 60 Hz frames, to the nearest frame: ms * 60 / 2000.
    const long oneWayFrames = (static_cast<long>(roundTripMs) * 3 + 50) / 100;
    return static_cast<int>(std::clamp<long>(oneWayFrames - ToleratedRollback, 0, OnlineSettings::MaxDelay));
}

int InputDelay::choose(int setting, int roundTripMs) {
    if (setting >= 0 && setting <= OnlineSettings::MaxDelay) return setting;
    return forRoundTrip(roundTripMs);
}
