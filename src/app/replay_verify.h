#pragma once
// `skirmora --verify-replay FILE`: plays a replay to its end without a window and says whether it
// still matches the match that was recorded, for tools and tests. The store must be built.

#include <string>

namespace ReplayVerify {
// 0: the replay matches; 1: it no longer matches; 2: it cannot be read.
int run(const std::string& path);
} // namespace ReplayVerify
