#include "server/redis_scripts.h"

namespace lobby::redis_scripts {
namespace {
// Keys, all under the prefix P:
//   room:CODE         hash: max, salt, hash, owner, order, n, r0..r3 (remotes), c0..c3 (fighters),
//                     k:REMOTE (a member's other addresses, kept by remote so no slot shift moves them),
//                     tries, since, locked (the password budget: tries taken since `since`, the
//                     end of a lock), smax, sn, s0..s7 (spectators who may watch, those who do);
//                     expires on its own (unjoined, silent or full long enough)
//   seen:ORDER:REMOTE a member's sign of life, expiring after the member timeout; ORDER tells
//                     rooms re-created under the same code apart
//   open              sorted set of the codes of rooms that are not full, by creation order
//   running           the same of full rooms that admit spectators
//   rooms             sorted set of every room's code by the moment its key expires: the count
//                     of live rooms stays right when Redis expires a key nobody touches again
//   owner:ADDRESS     the same for one creator's rooms
//   order             the creation counter
// Time is the Redis server's, the one clock every instance shares.
constexpr const char* Prelude = R"LUA(
-- Older servers replicate a script by its text, which forbids writing after reading the time.
if redis.replicate_commands then redis.replicate_commands() end
local P = ARGV[1]
local memberTimeout = tonumber(ARGV[2])
local emptyTimeout = tonumber(ARGV[3])
local fullKeep = tonumber(ARGV[4])
local clock = redis.call('TIME')
local now = tonumber(clock[1]) * 1000 + math.floor(tonumber(clock[2]) / 1000)

local function roomKey(code) return P .. 'room:' .. code end
local function ownerKey(owner) return P .. 'owner:' .. owner end
local function seenKey(room, remote) return P .. 'seen:' .. room.order .. ':' .. remote end

local function load(code)
  local fields = redis.call('HGETALL', roomKey(code))
  if #fields == 0 then return nil end
  local raw = {}
  for i = 1, #fields, 2 do raw[fields[i]] = fields[i + 1] end
  local room = {code = code, key = roomKey(code), max = tonumber(raw.max), salt = raw.salt,
                owner = raw.owner, order = raw.order, hash = raw.hash or '', tries = tonumber(raw.tries or '0'),
                since = tonumber(raw.since or '0'), locked = tonumber(raw.locked or '0'),
                smax = tonumber(raw.smax or '0'), remotes = {}, configs = {}, spectators = {}}
  for slot = 0, tonumber(raw.n) - 1 do
    room.remotes[slot + 1] = raw['r' .. slot]
    room.configs[slot + 1] = raw['c' .. slot]
  end
  for i = 0, tonumber(raw.sn or '0') - 1 do room.spectators[i + 1] = raw['s' .. i] end
  return room
end

local function saveSpectators(room)
  local n = #room.spectators
  local fields = {'sn', n}
  for i = 1, n do
    table.insert(fields, 's' .. (i - 1))
    table.insert(fields, room.spectators[i])
  end
  redis.call('HSET', room.key, unpack(fields))
  local stale = {}
  for i = n, 7 do table.insert(stale, 's' .. i) end
  if #stale > 0 then redis.call('HDEL', room.key, unpack(stale)) end
end

-- Spectators whose sign of life expired stop watching.
local function pruneSpectators(room)
  local kept = {}
  for _, remote in ipairs(room.spectators) do
    if redis.call('EXISTS', P .. 'seen:' .. room.order .. ':' .. remote) == 1 then table.insert(kept, remote) end
  end
  if #kept == #room.spectators then return end
  room.spectators = kept
  saveSpectators(room)
end

local function full(room) return #room.remotes >= room.max end

local function find(room, remote)
  for slot, known in ipairs(room.remotes) do
    if known == remote then return slot end
  end
  return nil
end

local function addressOf(remote) return string.match(remote, '^(.*):[^:]*$') or remote end

-- Why a new member may not have `slot`; nil when it may.
local function refuseSlot(room, slot, remote, perAddress)
  if full(room) then return 'full' end
  -- Joined slots stay contiguous: the only free slot a player may ask for is the next one.
  if slot ~= -1 and slot ~= #room.remotes then return 'slot' end
  local address, held = addressOf(remote), 0
  for _, known in ipairs(room.remotes) do
    if addressOf(known) == address then held = held + 1 end
  end
  if held >= perAddress then return 'inroom' end
  return nil
end

-- A member's sign of life; a poll that reports the member's ping keeps it there as 'p<ms>'.
local function touch(room, remote, ping)
  local seen = seenKey(room, remote)
  local value = '1'
  if ping and ping ~= '' then
    value = 'p' .. ping
  else
    local old = redis.call('GET', seen)
    if old then value = old end
  end
  redis.call('SET', seen, value, 'PX', memberTimeout)
end

-- The room lives `ttl` more milliseconds unless something extends it; the counts follow it.
local function live(room, ttl)
  redis.call('PEXPIRE', room.key, ttl)
  redis.call('ZADD', P .. 'rooms', now + ttl, room.code)
  local owner = ownerKey(room.owner)
  redis.call('ZADD', owner, now + ttl, room.code)
  -- The owner's count goes when the last of its rooms does.
  local last = redis.call('ZRANGE', owner, -1, -1, 'WITHSCORES')
  redis.call('PEXPIREAT', owner, tonumber(last[2]) + 1)
end

local function drop(room)
  redis.call('DEL', room.key)
  redis.call('ZREM', P .. 'rooms', room.code)
  redis.call('ZREM', P .. 'open', room.code)
  redis.call('ZREM', P .. 'running', room.code)
  redis.call('ZREM', ownerKey(room.owner), room.code)
  for _, remote in ipairs(room.remotes) do redis.call('DEL', seenKey(room, remote)) end
  for _, remote in ipairs(room.spectators) do redis.call('DEL', seenKey(room, remote)) end
end

-- The password budget of a join or a watch: the outcome, then the salt and hash, or for a locked
-- room the seconds left.
local function spendTry(room, tries, lock)
  if room.hash == '' then return {'ok', room.salt, room.hash} end
  if now < room.locked then return {'locked', math.ceil((room.locked - now) / 1000)} end
  if now - room.since >= lock then
    room.tries = 0
    room.since = now
  end
  if room.tries >= tries then
    redis.call('HSET', room.key, 'tries', 0, 'since', now + lock, 'locked', now + lock)
    return {'locked', math.ceil(lock / 1000)}
  end
  redis.call('HSET', room.key, 'tries', room.tries + 1, 'since', room.since)
  return {'ok', room.salt, room.hash}
end

-- Why `remote` may not watch the room now; nil when it may.
local function refuseWatch(room, remote)
  if not full(room) then return 'notrunning' end
  if find(room, remote) then return 'inroom' end
  for _, known in ipairs(room.spectators) do
    if known == remote then return nil end
  end
  if #room.spectators >= room.smax then return 'spectators' end
  return nil
end

local function saveMembers(room)
  local n = #room.remotes
  local fields = {'n', n}
  for slot = 1, n do
    table.insert(fields, 'r' .. (slot - 1))
    table.insert(fields, room.remotes[slot])
    table.insert(fields, 'c' .. (slot - 1))
    table.insert(fields, room.configs[slot])
  end
  redis.call('HSET', room.key, unpack(fields))
  local stale = {}
  for slot = n, 3 do
    table.insert(stale, 'r' .. slot)
    table.insert(stale, 'c' .. slot)
  end
  if #stale > 0 then redis.call('HDEL', room.key, unpack(stale)) end
end

-- Members whose sign of life expired are dropped, later ones moving down. A full room is left
-- alone: its players are in their match and stopped polling. True when the room went with them.
local function prune(room)
  if full(room) or #room.remotes == 0 then return false end
  local remotes, configs = {}, {}
  for slot, remote in ipairs(room.remotes) do
    if redis.call('EXISTS', seenKey(room, remote)) == 1 then
      table.insert(remotes, remote)
      table.insert(configs, room.configs[slot])
    end
  end
  if #remotes == #room.remotes then return false end
  for _, remote in ipairs(room.remotes) do
    if redis.call('EXISTS', seenKey(room, remote)) == 0 then redis.call('HDEL', room.key, 'k:' .. remote) end
  end
  room.remotes, room.configs = remotes, configs
  if #remotes == 0 then
    drop(room)
    return true
  end
  saveMembers(room)
  return false
end
)LUA";

// code, player max, salt, hash, owner, total room limit, per-owner limit, spectators it admits
constexpr const char* CreateBody = R"LUA(
local code, owner = ARGV[5], ARGV[9]
if redis.call('ZCOUNT', P .. 'rooms', now, '+inf') >= tonumber(ARGV[10]) then return 'rooms' end
redis.call('ZREMRANGEBYSCORE', ownerKey(owner), '-inf', '(' .. now)
if redis.call('ZCARD', ownerKey(owner)) >= tonumber(ARGV[11]) then return 'address' end
if redis.call('EXISTS', roomKey(code)) == 1 then return 'taken' end
local room = {code = code, key = roomKey(code), owner = owner, order = redis.call('INCR', P .. 'order')}
redis.call('HSET', room.key, 'max', ARGV[6], 'salt', ARGV[7], 'hash', ARGV[8], 'owner', owner,
           'order', room.order, 'n', 0, 'tries', 0, 'since', now, 'locked', 0, 'smax', ARGV[12], 'sn', 0)
redis.call('ZADD', P .. 'open', room.order, code)
live(room, emptyTimeout)
return 'ok'
)LUA";

// owner, total room limit, per-owner limit: the room limits alone, before a password is hashed
constexpr const char* MayCreateBody = R"LUA(
if redis.call('ZCOUNT', P .. 'rooms', now, '+inf') >= tonumber(ARGV[6]) then return 'rooms' end
if redis.call('ZCOUNT', ownerKey(ARGV[5]), now, '+inf') >= tonumber(ARGV[7]) then return 'address' end
return 'ok'
)LUA";

// code, slot, remote, slots per address, password tries, lock in milliseconds; answers the
// outcome, then the salt and hash, or for a locked room the seconds left
constexpr const char* AdmitBody = R"LUA(
local room = load(ARGV[5])
if not room or prune(room) then return {'noroom'} end
local remote = ARGV[7]
if not find(room, remote) then
  local refused = refuseSlot(room, tonumber(ARGV[6]), remote, tonumber(ARGV[8]))
  if refused then return {refused} end
end
return spendTry(room, tonumber(ARGV[9]), tonumber(ARGV[10]))
)LUA";

// code, remote, password tries, lock in milliseconds: the checks of a watch before the password
constexpr const char* AdmitWatchBody = R"LUA(
local room = load(ARGV[5])
if not room then return {'noroom'} end
pruneSpectators(room)
local refused = refuseWatch(room, ARGV[6])
if refused then return {refused} end
return spendTry(room, tonumber(ARGV[7]), tonumber(ARGV[8]))
)LUA";

// code, salt, remote
constexpr const char* WatchBody = R"LUA(
local room = load(ARGV[5])
if not room or room.salt ~= ARGV[6] then return 'noroom' end
pruneSpectators(room)
local remote = ARGV[7]
local refused = refuseWatch(room, remote)
if refused then return refused end
if not find(room, remote) then
  local known = false
  for _, s in ipairs(room.spectators) do if s == remote then known = true end end
  if not known then
    table.insert(room.spectators, remote)
    saveSpectators(room)
  end
end
touch(room, remote)
return 'ok'
)LUA";

// code, salt: gives back the try of a right password
constexpr const char* AcceptedBody = R"LUA(
local key = roomKey(ARGV[5])
if redis.call('HGET', key, 'salt') ~= ARGV[6] then return 0 end
if tonumber(redis.call('HGET', key, 'tries') or '0') > 0 then redis.call('HINCRBY', key, 'tries', -1) end
return 1
)LUA";

// code, salt, slot (-1: the first free one), remote, fighter, slots per address, the match key
// should this join fill the room, the member's other addresses
constexpr const char* JoinBody = R"LUA(
local room = load(ARGV[5])
if not room or room.salt ~= ARGV[6] then return 'noroom' end
if prune(room) then return 'noroom' end
local slot, remote, config = tonumber(ARGV[7]), ARGV[8], ARGV[9]
local known = find(room, remote)
if known then
  room.configs[known] = config
  redis.call('HSET', room.key, 'c' .. (known - 1), config, 'k:' .. remote, ARGV[12])
  touch(room, remote)
  if not full(room) then live(room, memberTimeout) end
  return 'ok'
end
local refused = refuseSlot(room, slot, remote, tonumber(ARGV[10]))
if refused then return refused end
local index = #room.remotes
table.insert(room.remotes, remote)
table.insert(room.configs, config)
redis.call('HSET', room.key, 'n', index + 1, 'r' .. index, remote, 'c' .. index, config, 'k:' .. remote, ARGV[12])
touch(room, remote)
if full(room) then
  redis.call('HSET', room.key, 'key', ARGV[11])
  redis.call('ZREM', P .. 'open', room.code)
  if room.smax > 0 then redis.call('ZADD', P .. 'running', room.order, room.code) end
  live(room, fullKeep)
else
  live(room, memberTimeout)
end
return 'ok'
)LUA";

// code, remote
constexpr const char* LeaveBody = R"LUA(
local room = load(ARGV[5])
if not room then return 'noroom' end
local slot = find(room, ARGV[6])
if not slot then
  for i, remote in ipairs(room.spectators) do
    if remote == ARGV[6] then
      redis.call('DEL', seenKey(room, remote))
      table.remove(room.spectators, i)
      saveSpectators(room)
      return 'ok'
    end
  end
  return 'notmember'
end
local wasFull = full(room)
redis.call('DEL', seenKey(room, ARGV[6]))
redis.call('HDEL', room.key, 'k:' .. ARGV[6])
table.remove(room.remotes, slot)
table.remove(room.configs, slot)
-- Nobody is left to come back to it.
if #room.remotes == 0 then
  drop(room)
  return 'ok'
end
saveMembers(room)
if wasFull then
  redis.call('ZADD', P .. 'open', room.order, room.code)
  -- The match they watched is over: a room that fills again starts with nobody watching.
  redis.call('ZREM', P .. 'running', room.code)
  for _, remote in ipairs(room.spectators) do redis.call('DEL', seenKey(room, remote)) end
  room.spectators = {}
  saveSpectators(room)
end
live(room, memberTimeout)
prune(room)
return 'ok'
)LUA";

// code, remote, ping ('' for none), playing ('1' from a player in its match); answers the outcome,
// then the player max, the match key (empty while the room is not full), the spectators it admits,
// the member count, each member's remote, fighter, sign of life and other addresses, and each
// spectator's remote
constexpr const char* StatusBody = R"LUA(
local room = load(ARGV[5])
if not room or prune(room) then return {'noroom'} end
pruneSpectators(room)
local player = find(room, ARGV[6])
local spectator = false
for _, remote in ipairs(room.spectators) do
  if remote == ARGV[6] then spectator = true end
end
if not player and not spectator then return {'notmember'} end
touch(room, ARGV[6], ARGV[7])
if not full(room) then
  live(room, memberTimeout)
elseif player and ARGV[8] == '1' then
  live(room, fullKeep)
end
local key = ''
if full(room) then key = redis.call('HGET', room.key, 'key') or '' end
local answer = {'ok', room.max, key, room.smax, #room.remotes}
for slot, remote in ipairs(room.remotes) do
  table.insert(answer, remote)
  table.insert(answer, room.configs[slot])
  table.insert(answer, redis.call('GET', seenKey(room, remote)) or '')
  table.insert(answer, redis.call('HGET', room.key, 'k:' .. remote) or '')
end
for _, remote in ipairs(room.spectators) do table.insert(answer, remote) end
return answer
)LUA";

// listing limit; answers the count of open rooms listed, then code, player max, player count,
// spectator count and spectators admitted of each open room and then of each running room that
// admits spectators, oldest first
constexpr const char* ListBody = R"LUA(
local limit = tonumber(ARGV[5])
local function rows(set)
  local found = {}
  local start = 0
  while #found < 5 * limit do
    local codes = redis.call('ZRANGE', P .. set, start, start + limit - 1)
    if #codes == 0 then break end
    local gone = 0
    for _, code in ipairs(codes) do
      local room = redis.call('HMGET', roomKey(code), 'max', 'n', 'sn', 'smax')
      if not room[1] then
        -- Expired by Redis: forget it here too.
        redis.call('ZREM', P .. set, code)
        gone = gone + 1
      elseif #found < 5 * limit then
        for _, v in ipairs({code, room[1], room[2], room[3] or '0', room[4] or '0'}) do
          table.insert(found, tonumber(v))
        end
      end
    end
    start = start + #codes - gone
  end
  return found
end
local open, running = rows('open'), rows('running')
local answer = {#open / 5}
for _, v in ipairs(open) do table.insert(answer, v) end
for _, v in ipairs(running) do table.insert(answer, v) end
return answer
)LUA";

// Forgets expired rooms in the sorted sets, a bounded number at a time.
constexpr const char* SweepBody = R"LUA(
local dead = redis.call('ZRANGEBYSCORE', P .. 'rooms', '-inf', '(' .. now, 'LIMIT', 0, 1000)
for _, code in ipairs(dead) do
  redis.call('ZREM', P .. 'rooms', code)
  if redis.call('EXISTS', roomKey(code)) == 0 then
    redis.call('ZREM', P .. 'open', code)
    redis.call('ZREM', P .. 'running', code)
  end
end
return #dead
)LUA";

constexpr const char* CountsBody = R"LUA(
local codes = redis.call('ZRANGEBYSCORE', P .. 'rooms', now, '+inf')
local members = 0
for _, code in ipairs(codes) do
  members = members + (tonumber(redis.call('HGET', roomKey(code), 'n')) or 0)
end
return {#codes, members}
)LUA";
} // namespace

const std::vector<std::string>& all() {
    static const std::vector<std::string> scripts = [] {
        std::vector<std::string> texts;
        for (const char* body : {CreateBody, JoinBody, LeaveBody, StatusBody, ListBody, SweepBody, CountsBody,
                                 MayCreateBody, AdmitBody, AcceptedBody, AdmitWatchBody, WatchBody})
            texts.push_back(std::string(Prelude) + body);
        return texts;
    }();
    return scripts;
}

} // namespace lobby::redis_scripts
