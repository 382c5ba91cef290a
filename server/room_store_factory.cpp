#include "server/room_store_factory.h"

#include "server/credentials.h"
#include "server/memory_store.h"
#include "server/redis_store.h"

#include <algorithm>
#include <cstdlib>

namespace lobby {

std::unique_ptr<RoomStore> makeRoomStore(const LobbyOptions& options, std::string& error) {
    if (options.redisUrl.empty()) return std::make_unique<MemoryStore>(options.store);
    std::optional<RedisAddress> address = parseRedisUrl(options.redisUrl);
    if (!address) {
        error = "bad --redis URL: expected redis://[[user]:password@]host[:port][/db]";
        return nullptr;
    }
    // From a systemd credential or the environment, the password stays out of the process list.
    if (address->password.empty()) {
        if (auto password = readCredential(std::getenv("CREDENTIALS_DIRECTORY"), "redis-password"))
            address->password = *password;
        else if (const char* variable = std::getenv("SKIRMORA_REDIS_PASSWORD"))
            address->password = variable;
    }
    // Redis runs one script at a time: a few connections keep it busy, more only queue there.
    const size_t connections = std::clamp<size_t>(static_cast<size_t>(options.server.threads), 1, 16);
    return std::make_unique<RedisStore>(*address, options.store, connections);
}

} // namespace lobby
