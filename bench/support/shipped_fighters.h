#pragma once
// The shipped fighters for the benchmarks, with their real moves from the data set assembled in
// runtime/ loaded into the store. Aborts when the data set is not assembled.

#include "fight/player.h"
#include "services/save.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace bench {
// The shipped fighters, their moves loaded into the store by path from a scratch folder whose
// data/ is the assembled data set (the store opens nothing outside data/).
inline const std::vector<Player::Config>& shippedFighters() {
    namespace fs = std::filesystem;
    static const std::vector<Player::Config> fighters = [] {
        const fs::path runtime = fs::path(SKIRMORA_SOURCE_DIR) / "runtime";
        std::string scratch = (fs::temp_directory_path() / "skirmora-bench-XXXXXX").string();
        if (!::mkdtemp(scratch.data())) std::abort();
        const fs::path previous = fs::current_path();
        fs::create_directory_symlink(runtime / "data", fs::path(scratch) / "data");
        fs::current_path(scratch);
        for (const auto& entry : fs::directory_iterator("data/moves"))
            g::save.getAnimation(entry.path());
        fs::current_path(previous);
        fs::remove_all(scratch);
        std::vector<Player::Config> all;
        for (int i = 0; fs::exists(runtime / "fighters" / ("player" + std::to_string(i) + ".json")); i++) {
            all.emplace_back();
            all.back().loadFromFile(
                (runtime / "fighters" / ("player" + std::to_string(i) + ".json")).string());
        }
        if (all.size() < 4) std::abort(); // the data set is not assembled
        return all;
    }();
    return fighters;
}

} // namespace bench
