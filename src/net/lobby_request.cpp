#include "net/lobby_request.h"

#include "net/lobby_answer.h"

#include <curl/curl.h>

#include <algorithm>

using nlohmann::json;

namespace {
// A lobby host that swallows packets must not keep a request open for minutes.
constexpr long ConnectTimeoutMs = 3000;
constexpr long TotalTimeoutMs = 5000;

// Gathers answer bytes up to the cap; past it the transfer is cut, never the memory stretched.
struct CappedSink {
    std::string bytes;
    bool overflow = false;
};

size_t cappedWrite(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<CappedSink*>(target);
    const size_t length = size * count;
    if (length > Lobby::MaxAnswerBytes - std::min(sink->bytes.size(), Lobby::MaxAnswerBytes)) {
        sink->overflow = true;
        return 0; // anything but `length` ends the transfer
    }
    sink->bytes.append(data, length);
    return length;
}

std::string unreachable(CURLcode code) {
    return std::string("the lobby could not be reached (") + curl_easy_strerror(code) + ")";
}
} // namespace

namespace Lobby {

// The handles of one transfer; they live exactly as long as it runs.
struct Request::Transfer {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string body;
    CappedSink sink;

    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

Request::Request() = default;

Request::~Request() = default;

void Request::cancel() {
    transfer_.reset();
    running_ = false;
}

void Request::start(const std::string& url, const json& request) {
    cancel();
    answer_ = nullptr;
    problem_.clear();
    auto transfer = std::make_unique<Transfer>();
    if (!transfer->multi || !transfer->easy || !transfer->headers) {
        problem_ = "the lobby could not be reached";
        return;
    }
    CURL* curl = transfer->easy;
    // A password typed in the game may not be UTF-8: serialising it must not throw.
    transfer->body = request.dump(-1, ' ', false, json::error_handler_t::replace);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The URL comes from a settings file: never let it reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer->body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    // An answer that announces more than the cap is refused before its first byte.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerBytes));
    // Time-outs must not rely on signals: we are not the only code in the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, cappedWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer->sink);
    if (curl_multi_add_handle(transfer->multi, curl) != CURLM_OK) {
        problem_ = "the lobby could not be reached";
        return;
    }
    transfer_ = std::move(transfer);
    running_ = true;
}

bool Request::poll() {
    if (!running_) return true;
    int still = 0;
    curl_multi_perform(transfer_->multi, &still);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfer_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        conclude(message->data.result);
        return true;
    }
    return false;
}

void Request::finish() {
    while (!poll())
        curl_multi_poll(transfer_->multi, nullptr, 0, 100, nullptr);
}

void Request::conclude(int result) {
    const auto code = static_cast<CURLcode>(result);
    const std::string bytes = std::move(transfer_->sink.bytes);
    const bool overflow = transfer_->sink.overflow;
    cancel();
    if (overflow || code == CURLE_FILESIZE_EXCEEDED) {
        problem_ = "the lobby's answer is larger than " + std::to_string(MaxAnswerBytes / 1024) + " KB";
        return;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        problem_ = "the lobby did not answer in time";
        return;
    }
    if (code != CURLE_OK) {
        problem_ = unreachable(code);
        return;
    }
    Answer read = readAnswer(bytes);
    if (!read.problem.empty()) {
        problem_ = std::move(read.problem);
        answer_ = json{{"response", "BAD"}};
        return;
    }
    answer_ = std::move(read.document);
}

} // namespace Lobby
