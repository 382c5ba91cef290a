#include "server/room_store_factory.h"

#include "server/memory_store.h"

namespace lobby {

std::unique_ptr<RoomStore> makeRoomStore(const LobbyOptions& options, std::string& error) {
    if (!options.redisUrl.empty()) {
        error = "--redis is not supported by this build";
        return nullptr;
    }
    return std::make_unique<MemoryStore>(options.store);
}

} // namespace lobby
