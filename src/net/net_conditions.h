#pragma once
// A developer setting that plays the match over a bad connection: outgoing match datagrams are
// held back by a delay plus a random jitter, and a share of them is dropped. It sits in the
// rollback session's transport, so the session itself sees a real network. Off unless the file
// netConditions.json exists in the save folder, e.g. {"delay":40,"jitter":10,"loss":5} (milliseconds,
// percent).

#include "net/rollback/rollback.h"
#include "services/paths.h"

#include <filesystem>
#include <optional>

struct NetConditions {
    int delay = 0;  // milliseconds added to every outgoing datagram
    int jitter = 0; // up to this many milliseconds more, drawn per datagram
    int loss = 0;   // percent of outgoing datagrams dropped

    // The setting, or nothing when the file is absent, unreadable or holds no usable value.
    static std::optional<NetConditions>
    load(const std::filesystem::path& path = Paths::saveFile("netConditions.json"));
    // Wraps the session's transport; false when the session refused it.
    bool install(GGPOSession* session) const;
};
