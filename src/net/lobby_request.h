#pragma once
// One POST to the lobby that runs beside the frame loop: libcurl's multi interface moves the
// transfer on each time poll() is called and never waits, so a slow or silent lobby never holds
// the window. The answer's bytes are capped while they arrive and read as a stranger's (see
// lobby_answer.h).

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace Lobby {

class Request {
public:
    Request();
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Starts a POST of `body` as compact sorted JSON to `url`; a request still running is
    // dropped first. Only http and https URLs are used.
    void start(const std::string& url, const nlohmann::json& body);
    // Moves the transfer on without waiting; true once it has finished (also when none runs).
    bool poll();
    // Blocks until the transfer has finished: for callers that have no frame to draw.
    void finish();
    bool busy() const { return running_; }
    void cancel();

    // Once finished: the parsed answer; {"response":"BAD"} when the lobby answered with something
    // that is not a document or nests too deeply; null when no answer came (unreachable, timed
    // out, larger than the cap). problem() says why; "" for a document.
    const nlohmann::json& answer() const { return answer_; }
    const std::string& problem() const { return problem_; }
    // The lobby answered: a refusal then is the lobby's word, not a lost connection.
    bool answered() const { return !answer_.is_null(); }

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
    bool running_ = false;
    nlohmann::json answer_;
    std::string problem_;

    void conclude(int code);
};

} // namespace Lobby
