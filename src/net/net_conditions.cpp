/*
 * Turns a small settings file into delay, jitter and loss figures, then puts a wrapper in front of
 * a rollback session's transport. Each outgoing datagram is either dropped or copied into a queue
 * with its due time. Any later send or receive flushes what has come due through the inner
 * transport. Receiving itself is passed straight through, and the wrapper's state lives until the
 * session closes the transport.
 */
#include "net/net_conditions.h"

#include "platform/file_io.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {
// Settings files are small; anything larger is not one.
constexpr std::uintmax_t MaxFileSize = 4096;
// Caps delay and jitter separately, so one datagram waits at most 4000 ms.
constexpr int MaxDelay = 2000;

// One datagram held back until it is due.
struct Held {
    // Millisecond clock value that may wrap; compare only by signed difference.
    unsigned int due;
    unsigned int ip;
    unsigned short port;
    std::vector<unsigned char> bytes;
};

// The wrapper's own state, owned by the session through the transport's context.
struct Impaired {
    GGPOTransport inner;
    NetConditions conditions;
    std::mt19937 random{std::random_device{}()};
    std::deque<Held> held;
};

unsigned int now(Impaired& self) {
    return self.inner.now_ms(self.inner.context);
}

// Sends what is due, earliest first; jitter lets a later datagram overtake an earlier one.
void release(Impaired& self) {
    const unsigned int time = now(self);
    std::stable_sort(self.held.begin(), self.held.end(),
                     [](const Held& a, const Held& b) { return static_cast<int>(a.due - b.due) < 0; });
    // The signed difference survives wraparound: a due time of 4294967290 with the clock at 5
    // gives 11, so the datagram goes.
    while (!self.held.empty() && static_cast<int>(time - self.held.front().due) >= 0) {
        const Held& next = self.held.front();
        self.inner.send_to(self.inner.context, next.bytes.data(), static_cast<int>(next.bytes.size()),
                           next.ip, next.port);
        self.held.pop_front();
    }
}

int sendTo(void* context, const void* data, int length, unsigned int ip, unsigned short port) {
    auto& self = *static_cast<Impaired*>(context);
    if (length < 0) return -1;
    std::uniform_int_distribution<int> percent(0, 99);
    // With loss 5, draws 0 to 4 drop it, which is 5 in 100. The full length is still returned, so
    // the session sees a send that succeeded.
    if (percent(self.random) < self.conditions.loss) return length;
    std::uniform_int_distribution<int> jitter(0, self.conditions.jitter);
    // Delay 40 and jitter 10 give 40 to 50 ms.
    const auto delay = static_cast<unsigned int>(self.conditions.delay + jitter(self.random));
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Copies the bytes because the caller's buffer is not kept.
    self.held.push_back({now(self) + delay, ip, port, std::vector<unsigned char>(bytes, bytes + length)});
    release(self);
    return length;
}

int receiveFrom(void* context, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
    auto& self = *static_cast<Impaired*>(context);
    // Flushing here lets held datagrams leave even when nothing new is sent.
    release(self);
    return self.inner.receive_from(self.inner.context, buffer, capacity, ip, port);
}

unsigned int nowMs(void* context) {
    return now(*static_cast<Impaired*>(context));
}

void closeTransport(void* context) {
    auto* self = static_cast<Impaired*>(context);
    if (self->inner.close != nullptr) self->inner.close(self->inner.context);
    // Frees the wrapper's state, so its context is dead after this.
    delete self;
}

int readPercentOrMs(const nlohmann::json& document, const char* key, int limit) {
    const auto found = document.find(key);
    if (found == document.end() || !found->is_number_integer()) return 0;
    // A missing or non-integer value counts as 0; loss 150 becomes 100 and -5 becomes 0.
    return static_cast<int>(std::clamp<int64_t>(found->get<int64_t>(), 0, limit));
}
} // namespace

std::optional<NetConditions> NetConditions::load(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Error-code overloads keep a missing or odd file from throwing.
    if (error || size > MaxFileSize) return std::nullopt;
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) return std::nullopt;
    // Parsing without exceptions yields a discarded value, which is not an object.
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    NetConditions conditions;
    conditions.delay = readPercentOrMs(document, "delay", MaxDelay);
    conditions.jitter = readPercentOrMs(document, "jitter", MaxDelay);
    conditions.loss = readPercentOrMs(document, "loss", 100);
    // All zeros would impair nothing, so no wrapper is worth installing.
    if (conditions.delay == 0 && conditions.jitter == 0 && conditions.loss == 0) return std::nullopt;
    return conditions;
}

bool NetConditions::install(GGPOSession* session) const {
    auto* self = new Impaired;
    self->conditions = *this;
    if (ggpo_get_transport(session, &self->inner) != GGPO_OK) {
        // Nothing owns the state yet, so it is freed on each failure.
        delete self;
        return false;
    }
    GGPOTransport wrapper{self, sendTo, receiveFrom, nowMs, closeTransport};
    if (ggpo_set_transport(session, &wrapper) != GGPO_OK) {
        delete self;
        return false;
    }
    return true;
}
