/*
 * Keeps the rooms in Redis: each operation runs one Lua script from redis_scripts through
 * RedisPool, so its checks and writes happen atomically on the server. run puts the key prefix and
 * the three timeouts in front of every script's own arguments. The methods turn the script's
 * answer, a word or an array, into Outcome values and result structs, and any missing or malformed
 * reply becomes StoreUnavailable. The time_point parameters go unused because the scripts read the
 * Redis server's clock. password alone bypasses the scripts with a direct HMGET.
 */
#include "server/redis_store.h"

#include "server/redis_scripts.h"

#include <hiredis.h>

#include <algorithm>
#include <string_view>

namespace lobby {
namespace {
using namespace redis_scripts;

// An empty view for a null, integer, array or nil reply, which outcome() turns into
// StoreUnavailable.
std::string_view text(const redisReply* reply) {
    if (!reply || (reply->type != REDIS_REPLY_STRING && reply->type != REDIS_REPLY_STATUS)) return {};
    return {reply->str, reply->len};
}

// The outcome a script answers as a word; anything unexpected counts as the store failing.
Outcome outcome(std::string_view word) {
    if (word == "ok") return Outcome::Ok;
    if (word == "noroom") return Outcome::NoRoom;
    if (word == "full") return Outcome::RoomFull;
    if (word == "slot") return Outcome::SlotTaken;
    if (word == "notmember") return Outcome::NotMember;
    if (word == "rooms") return Outcome::TooManyRooms;
    if (word == "address") return Outcome::TooManyRoomsForAddress;
    if (word == "inroom") return Outcome::AddressInRoom;
    if (word == "locked") return Outcome::PasswordLocked;
    if (word == "notrunning") return Outcome::NotRunning;
    if (word == "spectators") return Outcome::SpectatorsFull;
    return Outcome::StoreUnavailable;
}

bool isArray(const redisReply* reply) {
    return reply && reply->type == REDIS_REPLY_ARRAY;
}

// -1 for anything but an integer reply, which callers treat as invalid; Redis turns Lua numbers
// into integer replies.
int64_t integer(const redisReply* reply) {
    return reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
}

// Milliseconds as decimal text, e.g. 30 s gives "30000".
std::string ms(std::chrono::milliseconds duration) {
    return std::to_string(duration.count());
}
} // namespace

RedisStore::RedisStore(RedisAddress address, StoreLimits limits, size_t connections, std::string prefix)
    : limits(limits), prefix(std::move(prefix)), pool(std::move(address), connections, all()) {}

// This order must match the Prelude's ARGV[1] to ARGV[4], so each script's own arguments start at
// ARGV[5].
RedisReply RedisStore::run(size_t script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {prefix, ms(limits.memberTimeout), ms(limits.emptyRoomTimeout),
                                         ms(limits.fullRoomKeep)});
    return pool.run(script, arguments);
}

// The script claims a code only when no live room holds it. A "taken" answer draws another code,
// and after 16 clashes the call answers TooManyRooms. The spectator allowance is clamped to
// 0..MaxSpectatorMax, and the code is returned only on Ok.
CreateResult RedisStore::create(int playerMax, const PasswordRecord& password, const std::string& owner,
                                Clock::time_point, int spectatorMax) {
    // The script claims the code only if no live room has it; a clash draws another.
    for (int attempt = 0; attempt < 16; attempt++) {
        const int code = randomRoomCode();
        const RedisReply reply =
            run(Create, {std::to_string(code), std::to_string(playerMax), password.salt, password.hash, owner,
                         std::to_string(limits.maxRooms), std::to_string(limits.maxRoomsPerAddress),
                         std::to_string(std::clamp(spectatorMax, 0, MaxSpectatorMax))});
        if (!reply) return {Outcome::StoreUnavailable, -1};
        if (text(reply.get()) == "taken") continue;
        const Outcome result = outcome(text(reply.get()));
        return {result, result == Outcome::Ok ? code : -1};
    }
    return {Outcome::TooManyRooms, -1};
}

// HMGET always answers two elements, nil for a missing field, so a nil salt means the room key
// does not exist; a nil hash reads as "".
PasswordResult RedisStore::password(int code) {
    const RedisReply reply = pool.command({"HMGET", prefix + "room:" + std::to_string(code), "salt", "hash"});
    if (!isArray(reply.get()) || reply->elements != 2) return {Outcome::StoreUnavailable, {}};
    if (reply->element[0]->type != REDIS_REPLY_STRING) return {Outcome::NoRoom, {}};
    return {Outcome::Ok, {std::string(text(reply->element[0])), std::string(text(reply->element[1]))}};
}

Outcome RedisStore::mayCreate(const std::string& owner, Clock::time_point) {
    return outcome(text(
        run(MayCreate, {owner, std::to_string(limits.maxRooms), std::to_string(limits.maxRoomsPerAddress)})
            .get()));
}

// The arguments arrive as ARGV[5] to ARGV[10]: code, slot, remote, slots per address, password
// tries, lock.
AdmitResult RedisStore::admit(int code, int slot, const std::string& remote, Clock::time_point) {
    return admitted(run(Admit, {std::to_string(code), std::to_string(slot), remote,
                                std::to_string(limits.slotsPerAddress), std::to_string(limits.passwordTries),
                                ms(limits.passwordLock)}));
}

AdmitResult RedisStore::admitSpectator(int code, const std::string& remote, Clock::time_point) {
    return admitted(run(AdmitWatch, {std::to_string(code), remote, std::to_string(limits.passwordTries),
                                     ms(limits.passwordLock)}));
}

Outcome RedisStore::watch(int code, const std::string& salt, const std::string& remote, Clock::time_point) {
    return outcome(text(run(Watch, {std::to_string(code), salt, remote}).get()));
}

// Three shapes are expected: {word}, {"locked", seconds} or {"ok", salt, hash}. A lock answer with
// a missing or non-integer time still asks for at least 1 second, because integer() gives -1. Ok
// requires exactly three elements.
AdmitResult RedisStore::admitted(const RedisReply& reply) {
    if (!isArray(reply.get()) || reply->elements < 1) return {Outcome::StoreUnavailable, {}, 0};
    AdmitResult result{outcome(text(reply->element[0])), {}, 0};
    if (result.outcome == Outcome::PasswordLocked && reply->elements == 2)
        result.retryAfter = static_cast<int>(std::max<int64_t>(1, integer(reply->element[1])));
    if (result.outcome != Outcome::Ok) return result;
    if (reply->elements != 3) return {Outcome::StoreUnavailable, {}, 0};
    result.password = {std::string(text(reply->element[1])), std::string(text(reply->element[2]))};
    return result;
}

// The reply is ignored; the script gives back a try only when the salt still matches, so a room
// re-created under the code is left alone.
void RedisStore::passwordAccepted(int code, const std::string& salt) {
    run(Accepted, {std::to_string(code), salt});
}

// A fresh 32-character match key is drawn on every join, and the script stores it only when this
// join fills the room. The candidates become the member's k: field.
Outcome RedisStore::join(int code, const std::string& salt, int slot, const Member& member,
                         Clock::time_point) {
    const RedisReply reply =
        run(Join, {std::to_string(code), salt, std::to_string(slot), member.remote, member.config,
                   std::to_string(limits.slotsPerAddress), randomHex(32), member.candidates});
    return outcome(text(reply.get()));
}

Outcome RedisStore::leave(int code, const std::string& remote, Clock::time_point) {
    return outcome(text(run(Leave, {std::to_string(code), remote}).get()));
}

// A negative ping is sent as "", so the script keeps the stored sign of life instead of replacing
// it.
StatusResult RedisStore::status(int code, const std::string& remote, Clock::time_point, int ping,
                                bool playing) {
    const RedisReply reply = run(
        Status, {std::to_string(code), remote, ping >= 0 ? std::to_string(ping) : "", playing ? "1" : "0"});
    if (!isArray(reply.get()) || reply->elements < 1) return {Outcome::StoreUnavailable, {}};
    StatusResult result{outcome(text(reply->element[0])), {}};
    if (result.outcome != Outcome::Ok) return result;
    // Layout: word, player max, match key, spectator allowance, member count n, four entries per
    // member, then one per spectator. Example: 2 members and 1 spectator give 5+8+1 = 14 elements,
    // and spectators start at 13.
    if (reply->elements < 5) return {Outcome::StoreUnavailable, {}};
    const int64_t members = integer(reply->element[4]);
    if (members < 0 || reply->elements < 5 + 4 * static_cast<size_t>(members))
        return {Outcome::StoreUnavailable, {}};
    result.room.code = code;
    result.room.player_max = static_cast<int>(integer(reply->element[1]));
    result.room.matchKey = std::string(text(reply->element[2]));
    result.room.spectatorMax = static_cast<int>(integer(reply->element[3]));
    const size_t spectatorsFrom = 5 + 4 * static_cast<size_t>(members);
    for (size_t i = spectatorsFrom; i < reply->elements; i++)
        result.room.spectators.push_back({std::string(text(reply->element[i])), "", -1});
    for (size_t i = 5; i + 3 < spectatorsFrom; i += 4) {
        // The sign of life holds "p" and the last ping, or "1" from a member that never sent one.
        const std::string_view seen = text(reply->element[i + 2]);
        int ping = -1;
        // "p42" gives 42; at most four digits, so the value cannot overflow. Any non-digit turns
        // it to -1, and the ping >= 0 test keeps it there. "1" or "" stays -1.
        if (seen.size() > 1 && seen.size() <= 5 && seen[0] == 'p') {
            ping = 0;
            for (const char c : seen.substr(1))
                ping = c >= '0' && c <= '9' && ping >= 0 ? ping * 10 + (c - '0') : -1;
        }
        result.room.members.push_back({std::string(text(reply->element[i])),
                                       std::string(text(reply->element[i + 1])), ping,
                                       std::string(text(reply->element[i + 3]))});
    }
    return result;
}

ListResult RedisStore::list(Clock::time_point) {
    // Layout: the open-room count, then five numbers per room (code, max, players, spectators,
    // spectators admitted); the summary takes the last two in the other order.
    const RedisReply reply = run(List, {std::to_string(limits.maxListed)});
    if (!isArray(reply.get()) || reply->elements < 1 || (reply->elements - 1) % 5 != 0)
        return {Outcome::StoreUnavailable, {}, {}};
    const int64_t open = integer(reply->element[0]);
    if (open < 0 || static_cast<size_t>(open) * 5 > reply->elements - 1)
        return {Outcome::StoreUnavailable, {}, {}};
    ListResult result{Outcome::Ok, {}, {}};
    // The first `open` rows are open rooms and the rest running ones. Example: [1, five numbers,
    // five numbers] puts one room in each list.
    for (size_t i = 1, row = 0; i < reply->elements; i += 5, row++) {
        const RoomSummary summary{static_cast<int>(integer(reply->element[i])),
                                  static_cast<int>(integer(reply->element[i + 1])),
                                  static_cast<int>(integer(reply->element[i + 2])),
                                  static_cast<int>(integer(reply->element[i + 4])),
                                  static_cast<int>(integer(reply->element[i + 3]))};
        (row < static_cast<size_t>(open) ? result.rooms : result.running).push_back(summary);
    }
    return result;
}

void RedisStore::sweep(Clock::time_point) {
    // Redis expires the rooms itself; this only tidies the sorted sets that index them.
    run(Sweep, {});
}

// {-1, -1} when the script fails or answers another shape.
StoreCounts RedisStore::counts() {
    const RedisReply reply = run(Counts, {});
    if (!isArray(reply.get()) || reply->elements != 2) return {-1, -1};
    return {integer(reply->element[0]), integer(reply->element[1])};
}

} // namespace lobby
