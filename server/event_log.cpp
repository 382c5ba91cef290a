#include "server/event_log.h"

#include <algorithm>
#include <vector>

namespace lobby {

void EventLog::refusal(const std::string& address, const std::string& reason, const std::string& text) {
    refusals++;
    std::lock_guard lock(pendingMutex);
    auto found = pending.find(address);
    if (found == pending.end()) {
        if (pending.size() >= MaxAddresses) {
            overflow++;
            return;
        }
        found = pending.emplace(address, Refused{}).first;
    }
    Refused& refused = found->second;
    refused.total++;
    std::string kind = (reason.empty() ? "-" : reason) + ": " + text;
    if (refused.kinds.count(kind) || refused.kinds.size() < MaxKindsPerAddress)
        refused.kinds[std::move(kind)]++;
    else
        refused.kinds["other"]++;
}

void EventLog::flush() {
    std::unordered_map<std::string, Refused> taken;
    int64_t more = 0;
    {
        std::lock_guard lock(pendingMutex);
        taken.swap(pending);
        std::swap(more, overflow);
    }
    std::vector<std::pair<std::string, Refused>> sorted(taken.begin(), taken.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [address, refused] : sorted) {
        std::string text = "refused " + address + " " + std::to_string(refused.total) +
                           (refused.total == 1 ? " time: " : " times: ");
        bool first = true;
        for (const auto& [kind, count] : refused.kinds) {
            text += (first ? "" : " | ") + kind + " (" + std::to_string(count) + ")";
            first = false;
        }
        line(text);
    }
    if (more > 0)
        line("refused " + std::to_string(more) + " more requests from addresses past the first " +
             std::to_string(MaxAddresses));
}

void EventLog::line(const std::string& text) {
    std::lock_guard lock(mutex);
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace lobby
