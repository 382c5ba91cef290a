#pragma once
// The rooms of the lobby behind one small interface, so that the request handling does not know
// whether they live in this process or in a store shared by several lobby instances. Every
// operation is atomic on its own; rules that need the whole room (slots, fullness, membership)
// are applied inside the store.

#include "server/password.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lobby {

using Clock = std::chrono::steady_clock;

// Why an operation did not happen. Ok is the only success.
enum class Outcome {
    Ok,
    NoRoom,
    RoomFull,
    SlotTaken,
    NotMember,
    TooManyRooms,
    TooManyRoomsForAddress,
    // The joining player's address already holds as many slots of the room as it may.
    AddressInRoom,
    // The room spent its budget of wrong passwords and refuses joins for a while.
    PasswordLocked,
    StoreUnavailable,
    // A watch of a room whose match has not started (the room is not full).
    NotRunning,
    // A watch of a room that admits no spectators, or as many as it admits.
    SpectatorsFull,
};

// Spectators a room admits unless its creator says otherwise, and the most it may admit.
inline constexpr int DefaultSpectatorMax = 4;
inline constexpr int MaxSpectatorMax = 8;

// One joined player. `remote` is the published address ("a.b.c.d:port"), which is also how the
// service recognises the player again.
struct Member {
    std::string remote;
    std::string config;
    // The round trip to the lobby the member last reported with a poll, in ms; -1 for none.
    int ping = -1;
    // Other addresses the member's match port may be reached on, as the compact JSON array the
    // service checked ("[]" or "" for none); the service decides who sees which.
    std::string candidates = "[]";
};

struct RoomView {
    int code = -1;
    int player_max = 2;
    std::vector<Member> members; // slot order, slots 0 to size - 1
    // Drawn afresh each time the room fills, for the peers to authenticate their match datagrams;
    // empty while the room is not full.
    std::string matchKey;
    int spectatorMax = DefaultSpectatorMax;
    // Who watches the match, in the order they came (their config is empty).
    std::vector<Member> spectators;
};

struct RoomSummary {
    int code = -1;
    int player_max = 2;
    int player_count = 0;
    int spectator_max = DefaultSpectatorMax;
    int spectator_count = 0;
};

struct CreateResult {
    Outcome outcome = Outcome::StoreUnavailable;
    int code = -1;
};

struct StatusResult {
    Outcome outcome = Outcome::StoreUnavailable;
    RoomView room;
};

struct ListResult {
    Outcome outcome = Outcome::StoreUnavailable;
    std::vector<RoomSummary> rooms;
    // Full rooms (their match runs) that admit spectators, oldest first, within the same limit.
    std::vector<RoomSummary> running;
};

struct PasswordResult {
    Outcome outcome = Outcome::StoreUnavailable;
    PasswordRecord password;
};

// What a join may expect before its password is checked: the room's password record, and for a
// room whose password budget is spent, the seconds until it takes joins again.
struct AdmitResult {
    Outcome outcome = Outcome::StoreUnavailable;
    PasswordRecord password;
    int retryAfter = 0;
};

struct StoreCounts {
    int64_t rooms = 0;
    int64_t members = 0;
};

// How long things live and how many there may be; shared by every store.
struct StoreLimits {
    std::chrono::milliseconds memberTimeout{15000};
    // A room nobody has joined yet (the creator joins right after creating).
    std::chrono::milliseconds emptyRoomTimeout{15000};
    // A full room stays for late status polls, then goes.
    std::chrono::milliseconds fullRoomKeep{60000};
    int64_t maxRooms = 10000;
    int64_t maxRoomsPerAddress = 8;
    size_t maxListed = 100;
    // Slots of one room that members from one address may hold (more for LAN parties).
    int slotsPerAddress = 1;
    // Password tries a room takes per lock period; past them it refuses joins for the period.
    int passwordTries = 10;
    std::chrono::milliseconds passwordLock{60000};
};

// The address part of a member's "a.b.c.d:port".
std::string remoteAddress(const std::string& remote);

class RoomStore {
public:
    virtual ~RoomStore() = default;

    // `owner` is the creator's source address, counted against the per-address room limit;
    // `spectatorMax` (0 to MaxSpectatorMax) is how many may watch its match.
    virtual CreateResult create(int playerMax, const PasswordRecord& password, const std::string& owner,
                                Clock::time_point now, int spectatorMax) = 0;
    CreateResult create(int playerMax, const PasswordRecord& password, const std::string& owner,
                        Clock::time_point now) {
        return create(playerMax, password, owner, now, DefaultSpectatorMax);
    }
    // The room's password record, for checking a join's password before joining.
    virtual PasswordResult password(int code) = 0;
    // The checks of a create that cost nothing (room limits), made before its password is hashed;
    // create() makes them again atomically.
    virtual Outcome mayCreate(const std::string& owner, Clock::time_point now) = 0;
    // The checks of a join of `remote` at `slot` that need no password (room, fullness, slot,
    // slots per address, password budget), made before the password is hashed. For a room with
    // a password it takes one try of the room's budget; passwordAccepted() gives it back.
    virtual AdmitResult admit(int code, int slot, const std::string& remote, Clock::time_point now) = 0;
    virtual void passwordAccepted(int code, const std::string& salt) = 0;
    // Joins `member` at `slot` (-1: the first free one) of the room whose password record has
    // `salt`, so a room re-created under the same code in between is not joined by mistake. A
    // member already in the room is the same member: its fighter and time are refreshed.
    virtual Outcome join(int code, const std::string& salt, int slot, const Member& member,
                         Clock::time_point now) = 0;
    // The checks of a watch of `remote` that need no password (room, running, spectator places,
    // password budget); like admit(), it takes a try of a password room's budget.
    virtual AdmitResult admitSpectator(int code, const std::string& remote, Clock::time_point now) = 0;
    // Adds `remote` as a spectator of the running room whose password record has `salt`; one
    // that already watches is refreshed. A room's player is no spectator of it.
    virtual Outcome watch(int code, const std::string& salt, const std::string& remote,
                          Clock::time_point now) = 0;
    // Removes the member (later members move down) or the spectator.
    virtual Outcome leave(int code, const std::string& remote, Clock::time_point now) = 0;
    // The room as its member or spectator `remote` may see it; marks it as alive.
    // A poll from `remote`, which reports its last round trip to the lobby as `ping` (-1: none).
    // `playing`: a player polling from its running match, which keeps the full room (and so its
    // spectators' way in) for another fullRoomKeep.
    virtual StatusResult status(int code, const std::string& remote, Clock::time_point now, int ping = -1,
                                bool playing = false) = 0;
    // Rooms that are not full, oldest first, at most the listing limit; and as many running rooms
    // that admit spectators.
    virtual ListResult list(Clock::time_point now) = 0;
    // Drops silent members and expired rooms (stores that expire by themselves do nothing).
    virtual void sweep(Clock::time_point now) = 0;
    virtual StoreCounts counts() = 0;
    // True when operations wait on another process (and should not run on a thread that serves
    // other connections meanwhile).
    virtual bool remote() const { return false; }
};

} // namespace lobby
