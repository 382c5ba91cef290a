#pragma once
// The default room store: every room in this process, behind one lock. Operations are short
// (no hashing or I/O under the lock), so one lock serves thousands of polling players.

#include "server/room_store.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace lobby {

class MemoryStore : public RoomStore {
public:
    explicit MemoryStore(StoreLimits limits);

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

private:
    struct StoredMember {
        Member member;
        Clock::time_point lastSeen;
    };
    struct StoredRoom {
        int code = -1;
        int playerMax = 2;
        PasswordRecord password;
        std::string owner;
        uint64_t order = 0;
        std::vector<StoredMember> members;
        // When the room last became empty or full; what expires it depends on which it is.
        Clock::time_point since;
        // Password tries taken since `triesSince`, and the end of a lock once they ran out.
        int tries = 0;
        Clock::time_point triesSince;
        Clock::time_point lockedUntil;
        std::string matchKey;
        int spectatorMax = DefaultSpectatorMax;
        std::vector<StoredMember> spectators;
        bool full() const { return static_cast<int>(members.size()) >= playerMax; }
    };

    StoredRoom* find(int code);
    StoredMember* findMember(StoredRoom& room, const std::string& remote);
    // Why a new member may not have `slot` of the room; Ok when it may.
    Outcome refuseSlot(const StoredRoom& room, int slot, const std::string& remote) const;
    void removeMember(StoredRoom& room, size_t index, Clock::time_point now);
    // The password budget of a join or a watch of the room.
    AdmitResult spendTry(StoredRoom& room, Clock::time_point now);
    // Keeps the index of running rooms that admit spectators in step with the room.
    void indexRunning(const StoredRoom& room);
    void erase(std::unordered_map<int, StoredRoom>::iterator room);
    bool expired(const StoredRoom& room, Clock::time_point now) const;

    StoreLimits limits;
    std::mutex mutex;
    std::unordered_map<int, StoredRoom> rooms;
    // Rooms that are not full, by age, for the list.
    std::map<uint64_t, int> openRooms;
    // Full rooms that admit spectators, by age, for the list.
    std::map<uint64_t, int> runningRooms;
    std::unordered_map<std::string, int64_t> roomsByOwner;
    uint64_t nextOrder = 0;
    int64_t memberCount = 0;
};

} // namespace lobby
