#include "server/event_log.h"

namespace lobby {

void EventLog::refusal(const std::string& address, const std::string& reason, const std::string& text) {
    refusals++;
    line("refused " + address + " " + (reason.empty() ? "-" : reason) + ": " + text);
}

void EventLog::line(const std::string& text) {
    std::lock_guard lock(mutex);
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace lobby
