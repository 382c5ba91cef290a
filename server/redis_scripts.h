#pragma once
// The Lua scripts of the Redis room store, one per operation, so each runs atomically on the
// server however many lobby instances share it.

#include <string>
#include <vector>

namespace lobby::redis_scripts {

// Indexes into all().
enum Script : size_t { Create, Join, Leave, Status, List, Sweep, Counts, MayCreate, Admit, Accepted, AdmitWatch, Watch };

// Every script takes the same first arguments: the key prefix, then the member timeout, the
// unjoined-room timeout and the full-room keep in milliseconds; its own arguments follow.
const std::vector<std::string>& all();

} // namespace lobby::redis_scripts
