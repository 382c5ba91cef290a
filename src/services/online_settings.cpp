/*
 * Reads and writes the online settings file as a JSON object, keeping the defaults for any member
 * that is missing, of the wrong kind or out of range.
 */
#include "services/online_settings.h"

#include "platform/file_io.h"
#include "platform/json_fields.h"
#include "services/paths.h"

#include <nlohmann/json.hpp>

std::filesystem::path OnlineSettings::file() {
    return Paths::saveFile("online.json");
}

OnlineSettings OnlineSettings::load() {
    OnlineSettings settings;
    std::string problem;
    if (!settings.loadFromFile(file(), &problem) && !problem.empty())
        reportFileProblem(file(), problem + "; using the default online settings");
    return settings;
}

bool OnlineSettings::loadFromFile(const std::filesystem::path& path, std::string* problem) {
    nlohmann::json document;
    if (!JsonField::readSettingsObject(path, document, problem)) return false;
    // Read before the inputDelay check, so a file holding only a server still sets it; a
    // non-string value or one longer than MaxStunServerBytes is ignored.
    if (const nlohmann::json* stun = JsonField::find(document, "stunServer");
        stun && stun->is_string() && stun->get_ref<const std::string&>().size() <= MaxStunServerBytes)
        stunServer = stun->get<std::string>();
    const nlohmann::json* delay = JsonField::find(document, "inputDelay");
    if (!delay) return true;
    // Only the string "auto" or an integer from 0 to MaxDelay changes the delay: 5, -1 or 2.0 (a
    // float) leave it as it was.
    if (delay->is_string() && delay->get<std::string>() == "auto") {
        inputDelay = AutoDelay;
    } else if (delay->is_number_integer() &&
               !(delay->is_number_unsigned() && delay->get<uint64_t>() > static_cast<uint64_t>(MaxDelay)) &&
               delay->get<int64_t>() >= 0 && delay->get<int64_t>() <= MaxDelay) {
        inputDelay = static_cast<int32_t>(delay->get<int64_t>());
    }
    return true;
}

std::string OnlineSettings::saveToText() const {
    nlohmann::json document = nlohmann::json::object();
    // An out-of-range delay is written as "auto"; a delay of 2 with no server gives
    // {"inputDelay":2}.
    if (inputDelay >= 0 && inputDelay <= MaxDelay)
        document["inputDelay"] = inputDelay;
    else
        document["inputDelay"] = "auto";
    // Left out while it is the default, so files written before it existed stay as they were.
    if (!stunServer.empty()) document["stunServer"] = stunServer;
    // nlohmann::json keeps object keys sorted, and dump() without an indent writes no spaces.
    return document.dump();
}

bool OnlineSettings::saveToFile(const std::filesystem::path& path) const {
    return writeFileAtomically(path, saveToText());
}
