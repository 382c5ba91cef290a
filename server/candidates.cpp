#include "server/candidates.h"

#include "server/request_checks.h"

#include <algorithm>

using nlohmann::json;

namespace lobby {
namespace {
// A usable "a.b.c.d:port": not the unspecified, loopback or broadcast address, which would only
// turn a peer's datagrams back on itself.
bool usableRemote(const std::string& remote) {
    const size_t colon = remote.rfind(':');
    if (colon == std::string::npos || colon == 0 || !declaredPort(remote)) return false;
    const std::string host = remote.substr(0, colon);
    return host.rfind("0.", 0) != 0 && host.rfind("127.", 0) != 0 && host != "255.255.255.255";
}
} // namespace

std::string checkedCandidates(const json& request, const std::string& source, const std::string& relayHost) {
    json kept = json::array();
    const auto list = request.find("candidates");
    if (list == request.end() || !list->is_array()) return kept.dump();
    for (const json& entry : *list) {
        if (kept.size() >= MaxCandidates) break;
        if (!entry.is_object()) continue;
        const auto kind = entry.find("kind");
        const auto remote = entry.find("remote");
        if (kind == entry.end() || remote == entry.end() || !kind->is_string() || !remote->is_string())
            continue;
        const std::string& text = remote->get_ref<const std::string&>();
        if (!usableRemote(text)) continue;
        const std::string& type = kind->get_ref<const std::string&>();
        const std::string host = text.substr(0, text.rfind(':'));
        if (type == "srflx" && host != source) continue;
        if (type == "relay" && (relayHost.empty() || host != relayHost)) continue;
        if (type != "srflx" && type != "host" && type != "relay") continue;
        const json candidate = {{"kind", type}, {"remote", text}};
        if (std::find(kept.begin(), kept.end(), candidate) == kept.end()) kept.push_back(candidate);
    }
    return kept.dump();
}

json visibleCandidates(const std::string& stored, const std::string& memberAddress,
                       const std::string& viewerAddress) {
    json shown = json::array();
    const json list = json::parse(stored, nullptr, false);
    if (!list.is_array()) return shown;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("kind")) continue;
        if (entry["kind"] == "host" && memberAddress != viewerAddress) continue;
        shown.push_back(entry);
    }
    return shown;
}

} // namespace lobby
