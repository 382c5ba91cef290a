#pragma once
// The lobby's request handling, apart from HTTP: reads one raw request body (a JSON object, or
// from older games "data=" and a JSON object, which they do not percent-encode, so it is never
// form-decoded), checks every part of it, asks the room store and builds the answer the game
// reads. Passwords are hashed here, outside the store's lock, and only once every cheaper check
// of the request has passed.

#include "server/event_log.h"
#include "server/rate_limiter.h"
#include "server/relay_credentials.h"
#include "server/room_store.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lobby {

struct ServiceLimits {
    size_t maxPasswordBytes = 64;
    size_t maxFighterBytes = 16384;
    int maxNesting = 6;
    int passwordIterations = 4096;
};

struct Reply {
    int status = 200;
    nlohmann::json body;
    // Seconds for a Retry-After header; 0 for none.
    int retryAfter = 0;
};

enum class BodyFormat {
    // Content-Type application/json: the body is the request object.
    Json,
    // Anything else, as older games send it: "data=" and the request object, not encoded.
    Form,
};

class LobbyService {
public:
    // With `relay` enabled, the members of a full room get credentials for it in their status.
    LobbyService(RoomStore& store, ServiceLimits limits, RateLimiter& rates, EventLog& log,
                 RelaySettings relay = {});

    // `source` is the request's source IPv4 address, the only address ever published for it.
    Reply handle(std::string_view body, const std::string& source, Clock::time_point now,
                 BodyFormat format = BodyFormat::Form);
    // A refusal answer with its log line.
    Reply refuse(int status, const std::string& source, const std::string& reason, const std::string& text);

private:
    Reply dispatch(const nlohmann::json& request, const std::string& reason, const std::string& source,
                   Clock::time_point now);
    Reply listRooms(const std::string& source, Clock::time_point now);
    Reply createRoom(const nlohmann::json& request, const std::string& source, Clock::time_point now);
    Reply joinRoom(const nlohmann::json& request, const std::string& source, Clock::time_point now);
    Reply leaveRoom(const nlohmann::json& request, const std::string& source, Clock::time_point now);
    Reply statusRoom(const nlohmann::json& request, const std::string& source, Clock::time_point now);
    Reply watchRoom(const nlohmann::json& request, const std::string& source, Clock::time_point now);
    Reply refuseOutcome(Outcome outcome, const std::string& source, const std::string& reason);
    std::optional<Reply> passwordCheck(const AdmitResult& admitted, int code, const std::string& password,
                                       const std::string& source, const std::string& reason);

    RoomStore& store;
    ServiceLimits limits;
    RateLimiter& rates;
    EventLog& log;
    RelaySettings relay;
};

} // namespace lobby
