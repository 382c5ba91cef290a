/*
 * Keeps every room of this process in a hash map keyed by room code. Two ordered indexes sit
 * beside it: open rooms, and running rooms that admit spectators, both keyed by a creation
 * sequence number. Per-owner room counts are kept in step with them by removeMember, indexRunning
 * and erase. Every public method holds the one mutex for its whole run, so a check and its change
 * are atomic only within a single call. A join runs admit (slot checks plus one password try),
 * then passwordAccepted after a right password, then join; join checks the slot and salt again
 * because the room may have changed between calls. Watching follows the same order with
 * admitSpectator and watch, and sweep drops idle members and spectators and erases timed-out
 * rooms.
 */
#include "server/memory_store.h"

#include <algorithm>

namespace lobby {

MemoryStore::MemoryStore(StoreLimits limits) : limits(limits) {}

MemoryStore::StoredRoom* MemoryStore::find(int code) {
    auto found = rooms.find(code);
    return found == rooms.end() ? nullptr : &found->second;
}

// Matches the whole remote string, address and port, so the same host from another port is a
// different member.
MemoryStore::StoredMember* MemoryStore::findMember(StoredRoom& room, const std::string& remote) {
    for (StoredMember& stored : room.members)
        if (stored.member.remote == remote) return &stored;
    return nullptr;
}

std::string remoteAddress(const std::string& remote) {
    return remote.substr(0, std::min(remote.rfind(':'), remote.size()));
}

// Checks run in order: full room, then the slot, then the per-address cap. With two members
// present, only slot 2 or -1 (any) gets past the slot test.
Outcome MemoryStore::refuseSlot(const StoredRoom& room, int slot, const std::string& remote) const {
    if (room.full()) return Outcome::RoomFull;
    // Joined slots stay contiguous: the only free slot a player may ask for is the next one.
    if (slot != -1 && slot != static_cast<int>(room.members.size())) return Outcome::SlotTaken;
    const std::string address = remoteAddress(remote);
    const auto held =
        std::count_if(room.members.begin(), room.members.end(), [&](const StoredMember& stored) {
            return remoteAddress(stored.member.remote) == address;
        });
    if (held >= limits.slotsPerAddress) return Outcome::AddressInRoom;
    return Outcome::Ok;
}

// Only a pre-check that changes nothing; create repeats both tests under its own lock because
// rooms may be made between the two calls.
Outcome MemoryStore::mayCreate(const std::string& owner, Clock::time_point) {
    std::lock_guard lock(mutex);
    if (static_cast<int64_t>(rooms.size()) >= limits.maxRooms) return Outcome::TooManyRooms;
    auto owned = roomsByOwner.find(owner);
    if (owned != roomsByOwner.end() && owned->second >= limits.maxRoomsPerAddress)
        return Outcome::TooManyRoomsForAddress;
    return Outcome::Ok;
}

AdmitResult MemoryStore::admit(int code, int slot, const std::string& remote, Clock::time_point now) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    if (!room) return {Outcome::NoRoom, {}, 0};
    // A member already in the room skips the slot checks, so a returning player is never refused
    // as full or by the address cap, but still spends a password try.
    if (!findMember(*room, remote))
        if (const Outcome refused = refuseSlot(*room, slot, remote); refused != Outcome::Ok)
            return {refused, {}, 0};
    return spendTry(*room, now);
}

// Open rooms cost nothing. Otherwise each window of limits.passwordLock, starting at triesSince,
// allows passwordTries tries, and the next try starts a lock. If passwordTries were 3, three
// admits in one window would return Ok and the fourth would set lockedUntil and return
// PasswordLocked. passwordAccepted gives back the try of a right password, so in effect only wrong
// ones count.
AdmitResult MemoryStore::spendTry(StoredRoom& room, Clock::time_point now) {
    if (room.password.open()) return {Outcome::Ok, room.password, 0};
    auto secondsTo = [now](Clock::time_point until) {
        // Rounds up, and the callers floor it at 1, so a lock with 0.2 s left still reports 1
        // second and never zero.
        return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(until - now).count());
    };
    if (now < room.lockedUntil)
        return {Outcome::PasswordLocked, {}, std::max(1, secondsTo(room.lockedUntil))};
    // A window that has run out starts afresh at now with no tries used.
    if (now - room.triesSince >= limits.passwordLock) {
        room.tries = 0;
        room.triesSince = now;
    }
    if (room.tries >= limits.passwordTries) {
        room.lockedUntil = now + limits.passwordLock;
        room.tries = 0;
        // Starts the next window at the end of the lock, so tries made once it lifts count in a
        // whole new window.
        room.triesSince = room.lockedUntil;
        return {Outcome::PasswordLocked, {}, std::max(1, secondsTo(room.lockedUntil))};
    }
    room.tries++;
    return {Outcome::Ok, room.password, 0};
}

// A room is listed as running only while it is full and spectatorMax is above 0; otherwise its
// entry is erased, which does nothing if it had none.
void MemoryStore::indexRunning(const StoredRoom& room) {
    if (room.full() && room.spectatorMax > 0)
        runningRooms.emplace(room.order, room.code);
    else
        runningRooms.erase(room.order);
}

// Why `remote` may not watch the room now; Ok when it may.
static Outcome refuseWatch(const std::vector<std::string>& players, bool full, int spectatorMax,
                           size_t spectators, bool watching, const std::string& remote) {
    // Only a full room has a match to watch. A player of the room, matched by its whole remote,
    // may not also watch it, and someone already watching is not held to the spectator cap.
    if (!full) return Outcome::NotRunning;
    for (const std::string& player : players)
        if (player == remote) return Outcome::AddressInRoom;
    if (!watching && static_cast<int>(spectators) >= spectatorMax) return Outcome::SpectatorsFull;
    return Outcome::Ok;
}

AdmitResult MemoryStore::admitSpectator(int code, const std::string& remote, Clock::time_point now) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    if (!room) return {Outcome::NoRoom, {}, 0};
    std::vector<std::string> players;
    for (const StoredMember& stored : room->members)
        players.push_back(stored.member.remote);
    // A current spectator passes refuseWatch even when the spectator list is full, and the
    // password try is spent just as for a join.
    const bool watching = std::any_of(room->spectators.begin(), room->spectators.end(),
                                      [&](const StoredMember& s) { return s.member.remote == remote; });
    if (const Outcome refused =
            refuseWatch(players, room->full(), room->spectatorMax, room->spectators.size(), watching, remote);
        refused != Outcome::Ok)
        return {refused, {}, 0};
    return spendTry(*room, now);
}

Outcome MemoryStore::watch(int code, const std::string& salt, const std::string& remote,
                           Clock::time_point now) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    // The salt test answers NoRoom when the room was erased and another made under the same code
    // since admitSpectator.
    if (!room || room->password.salt != salt) return Outcome::NoRoom;
    std::vector<std::string> players;
    for (const StoredMember& stored : room->members)
        players.push_back(stored.member.remote);
    // A spectator already watching only has its lastSeen refreshed, with no further checks.
    for (StoredMember& spectator : room->spectators)
        if (spectator.member.remote == remote) {
            spectator.lastSeen = now;
            return Outcome::Ok;
        }
    if (const Outcome refused =
            refuseWatch(players, room->full(), room->spectatorMax, room->spectators.size(), false, remote);
        refused != Outcome::Ok)
        return refused;
    room->spectators.push_back({{remote, "", -1}, now});
    return Outcome::Ok;
}

// Gives back the try that admit spent, only for the same room (matching salt) and never below
// zero.
void MemoryStore::passwordAccepted(int code, const std::string& salt) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    if (room && room->password.salt == salt && room->tries > 0) room->tries--;
}

CreateResult MemoryStore::create(int playerMax, const PasswordRecord& password, const std::string& owner,
                                 Clock::time_point now, int spectatorMax) {
    std::lock_guard lock(mutex);
    // Repeats the checks of mayCreate under this lock.
    if (static_cast<int64_t>(rooms.size()) >= limits.maxRooms) return {Outcome::TooManyRooms, -1};
    // operator[] adds a zero count for a new owner; the count rises below only when the room is
    // actually made.
    int64_t& owned = roomsByOwner[owner];
    if (owned >= limits.maxRoomsPerAddress) return {Outcome::TooManyRoomsForAddress, -1};
    // Draws codes until one is unused, so a live room is never overwritten.
    int code = randomRoomCode();
    while (rooms.count(code))
        code = randomRoomCode();
    StoredRoom& room = rooms[code];
    room.code = code;
    room.playerMax = playerMax;
    room.password = password;
    room.owner = owner;
    // The sequence number is the room's key in openRooms and runningRooms, so listings come out
    // oldest first.
    room.order = nextOrder++;
    room.since = now;
    room.triesSince = now;
    // Clamped to 0..MaxSpectatorMax; with 0 the room never enters runningRooms.
    room.spectatorMax = std::clamp(spectatorMax, 0, MaxSpectatorMax);
    openRooms.emplace(room.order, code);
    owned++;
    return {Outcome::Ok, code};
}

PasswordResult MemoryStore::password(int code) {
    std::lock_guard lock(mutex);
    const StoredRoom* room = find(code);
    if (!room) return {Outcome::NoRoom, {}};
    return {Outcome::Ok, room->password};
}

Outcome MemoryStore::join(int code, const std::string& salt, int slot, const Member& member,
                          Clock::time_point now) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    // The salt test catches a room erased and recreated under the same code after admit.
    if (!room || room->password.salt != salt) return Outcome::NoRoom;
    // A known member only refreshes its config, candidates and lastSeen; its place and ping stay
    // as they were.
    if (StoredMember* known = findMember(*room, member.remote)) {
        known->member.config = member.config;
        known->member.candidates = member.candidates;
        known->lastSeen = now;
        return Outcome::Ok;
    }
    if (const Outcome refused = refuseSlot(*room, slot, member.remote); refused != Outcome::Ok)
        return refused;
    room->members.push_back({member, now});
    // memberCount counts players only, never spectators.
    memberCount++;
    // The join that fills the room restarts `since` for fullRoomKeep and draws a fresh 32-byte
    // match key (64 hex characters). It also moves the room from the open index to the running
    // one.
    if (room->full()) {
        room->since = now;
        room->matchKey = randomHex(32);
        openRooms.erase(room->order);
        indexRunning(*room);
    }
    return Outcome::Ok;
}

void MemoryStore::removeMember(StoredRoom& room, size_t index, Clock::time_point now) {
    const bool wasFull = room.full();
    room.members.erase(room.members.begin() + static_cast<std::ptrdiff_t>(index));
    memberCount--;
    // A room that was full is open again and goes back into the list index under its old sequence
    // number.
    if (wasFull) openRooms.emplace(room.order, room.code);
    // The match they watched is over: a room that fills again starts with nobody watching.
    if (wasFull) room.spectators.clear();
    // The room is no longer full here, so this drops it from runningRooms.
    indexRunning(room);
    // An emptied room starts its emptyRoomTimeout from now.
    if (room.members.empty()) room.since = now;
}

// Undoes what create and join counted for the room: its owner's count, both indexes and the member
// total. The owner's entry is dropped at zero, so roomsByOwner holds only owners with rooms. It
// takes an iterator so sweep can erase while walking the map.
void MemoryStore::erase(std::unordered_map<int, StoredRoom>::iterator room) {
    auto owned = roomsByOwner.find(room->second.owner);
    if (owned != roomsByOwner.end() && --owned->second <= 0) roomsByOwner.erase(owned);
    openRooms.erase(room->second.order);
    runningRooms.erase(room->second.order);
    memberCount -= static_cast<int64_t>(room->second.members.size());
    rooms.erase(room);
}

Outcome MemoryStore::leave(int code, const std::string& remote, Clock::time_point now) {
    std::lock_guard lock(mutex);
    auto found = rooms.find(code);
    if (found == rooms.end()) return Outcome::NoRoom;
    StoredRoom& room = found->second;
    // Players are searched first, then spectators; NotMember when neither has `remote`.
    for (size_t i = 0; i < room.members.size(); i++) {
        if (room.members[i].member.remote != remote) continue;
        removeMember(room, i, now);
        // Nobody is left to come back to it.
        if (room.members.empty()) erase(found);
        return Outcome::Ok;
    }
    for (size_t i = 0; i < room.spectators.size(); i++)
        if (room.spectators[i].member.remote == remote) {
            room.spectators.erase(room.spectators.begin() + static_cast<std::ptrdiff_t>(i));
            return Outcome::Ok;
        }
    return Outcome::NotMember;
}

StatusResult MemoryStore::status(int code, const std::string& remote, Clock::time_point now, int ping,
                                 bool playing) {
    std::lock_guard lock(mutex);
    StoredRoom* room = find(code);
    if (!room) return {Outcome::NoRoom, {}};
    StoredMember* self = findMember(*room, remote);
    // A player reporting that it is playing in a full room pushes `since` forward, so fullRoomKeep
    // counts from its last such poll and the room stays while the match runs.
    if (self && playing && room->full()) room->since = now;
    // Spectators poll too and refresh their own lastSeen.
    if (!self)
        for (StoredMember& spectator : room->spectators)
            if (spectator.member.remote == remote) self = &spectator;
    if (!self) return {Outcome::NotMember, {}};
    self->lastSeen = now;
    // A negative ping means none was sent and keeps the old value.
    if (ping >= 0) self->member.ping = ping;
    StatusResult result{
        Outcome::Ok,
        {room->code, room->playerMax, {}, room->full() ? room->matchKey : "", room->spectatorMax, {}}};
    result.room.members.reserve(room->members.size());
    for (const StoredMember& stored : room->members)
        result.room.members.push_back(stored.member);
    for (const StoredMember& stored : room->spectators)
        result.room.spectators.push_back(stored.member);
    return result;
}

// Walks both indexes oldest first and stops each at maxListed. If maxListed were 50 with 80 open
// rooms, the 30 newest would not be listed.
ListResult MemoryStore::list(Clock::time_point) {
    std::lock_guard lock(mutex);
    ListResult result{Outcome::Ok, {}, {}};
    result.rooms.reserve(std::min(openRooms.size(), limits.maxListed));
    const auto summary = [](const StoredRoom& room) {
        return RoomSummary{room.code, room.playerMax, static_cast<int>(room.members.size()),
                           room.spectatorMax, static_cast<int>(room.spectators.size())};
    };
    for (const auto& [order, code] : openRooms) {
        if (result.rooms.size() >= limits.maxListed) break;
        result.rooms.push_back(summary(rooms.at(code)));
    }
    for (const auto& [order, code] : runningRooms) {
        if (result.running.size() >= limits.maxListed) break;
        result.running.push_back(summary(rooms.at(code)));
    }
    return result;
}

bool MemoryStore::expired(const StoredRoom& room, Clock::time_point now) const {
    // A room with some but not all players never expires here; sweep removes its idle players
    // instead.
    if (room.members.empty()) return now - room.since >= limits.emptyRoomTimeout;
    if (room.full()) return now - room.since >= limits.fullRoomKeep;
    return false;
}

void MemoryStore::sweep(Clock::time_point now) {
    std::lock_guard lock(mutex);
    for (auto room = rooms.begin(); room != rooms.end();) {
        // A full room's players have gone to their match and stopped polling: keep them.
        bool abandoned = false;
        auto& spectators = room->second.spectators;
        // Spectators time out in every room. Both loops walk backwards so an erase never shifts an
        // entry not yet visited.
        for (size_t i = spectators.size(); i-- > 0;)
            if (now - spectators[i].lastSeen >= limits.memberTimeout)
                spectators.erase(spectators.begin() + static_cast<std::ptrdiff_t>(i));
        // Only rooms still filling lose idle players.
        if (!room->second.full()) {
            auto& members = room->second.members;
            // `before` separates a room emptied by this sweep, which is erased at once, from one
            // that was already empty, which waits out emptyRoomTimeout in expired.
            const size_t before = members.size();
            for (size_t i = members.size(); i-- > 0;)
                if (now - members[i].lastSeen >= limits.memberTimeout) removeMember(room->second, i, now);
            // Like a leave of the last player: nobody is left to come back to it.
            abandoned = before > 0 && members.empty();
        }
        if (abandoned || expired(room->second, now)) {
            // The next iterator is taken before erase invalidates `room`.
            auto next = std::next(room);
            erase(room);
            room = next;
        } else {
            ++room;
        }
    }
}

StoreCounts MemoryStore::counts() {
    std::lock_guard lock(mutex);
    // The member count covers players only.
    return {static_cast<int64_t>(rooms.size()), memberCount};
}

} // namespace lobby
