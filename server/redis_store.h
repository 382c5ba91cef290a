#pragma once
// Rooms in Redis, shared by every lobby instance pointed at the same server. Each operation is
// one Lua script, so it is atomic across instances; silent members and finished or abandoned
// rooms go by Redis key expiry, so a crashed instance leaves nothing behind for long. Time is
// the Redis server's clock, the one every instance shares: the `now` arguments are not used.
// When Redis cannot be reached, operations answer StoreUnavailable and a later one reconnects.

#include "server/redis_pool.h"
#include "server/room_store.h"

namespace lobby {

class RedisStore : public RoomStore {
public:
    // `prefix` starts every key, so that several lobbies may share one Redis database.
    RedisStore(RedisAddress address, StoreLimits limits, size_t connections, std::string prefix = "lobby:");

    using RoomStore::create;
    CreateResult create(int playerMax, const PasswordRecord& password, const std::string& owner,
                        Clock::time_point now, int spectatorMax) override;
    PasswordResult password(int code) override;
    Outcome mayCreate(const std::string& owner, Clock::time_point now) override;
    AdmitResult admit(int code, int slot, const std::string& remote, Clock::time_point now) override;
    void passwordAccepted(int code, const std::string& salt) override;
    Outcome join(int code, const std::string& salt, int slot, const Member& member,
                 Clock::time_point now) override;
    AdmitResult admitSpectator(int code, const std::string& remote, Clock::time_point now) override;
    Outcome watch(int code, const std::string& salt, const std::string& remote,
                  Clock::time_point now) override;
    Outcome leave(int code, const std::string& remote, Clock::time_point now) override;
    StatusResult status(int code, const std::string& remote, Clock::time_point now, int ping = -1,
                        bool playing = false) override;
    ListResult list(Clock::time_point now) override;
    void sweep(Clock::time_point now) override;
    StoreCounts counts() override;
    bool remote() const override { return true; }

private:
    RedisReply run(size_t script, std::vector<std::string> arguments);
    // Reads the answer of an admit or a watch's admit.
    static AdmitResult admitted(const RedisReply& reply);

    StoreLimits limits;
    std::string prefix;
    RedisPool pool;
};

} // namespace lobby
