// The room rules every store keeps. The rules on time run on a clock the test moves, which only
// the in-memory store follows; the Redis store keeps Redis's own time and is shown expiring in
// real time.

#include "server/memory_store.h"
#include "server/redis_process.h"
#include "server/redis_store.h"
#include "server/room_store_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <type_traits>

using namespace lobby;
using namespace std::chrono_literals;

namespace {
// One redis-server for the whole program, emptied before each test that uses it.
RedisProcess& sharedRedis() {
    // Function-local static: started on first use, shared by every later Redis test, and stopped
    // by its destructor at program exit. The expectation fails the calling test when no server
    // runs.
    static RedisProcess redis;
    EXPECT_TRUE(redis.running());
    return redis;
}

// Only the two specializations below are defined, one for each store type in Stores.
template <class Store> std::unique_ptr<RoomStore> makeStore(const StoreLimits& limits);
template <> std::unique_ptr<RoomStore> makeStore<MemoryStore>(const StoreLimits& limits) {
    return std::make_unique<MemoryStore>(limits);
}
template <> std::unique_ptr<RoomStore> makeStore<RedisStore>(const StoreLimits& limits) {
    RedisProcess& redis = sharedRedis();
    // FLUSHALL empties the shared server, so each Redis test starts with no rooms and no counts
    // left from earlier tests. The URL comes from RedisProcess and is dereferenced without a
    // check.
    redis.command({"FLUSHALL"});
    return std::make_unique<RedisStore>(*parseRedisUrl(redis.url()), limits, 4);
}

template <class Store> class RoomStoreTest : public testing::Test {
protected:
    RoomStoreTest() {
        // The tests below count against these limits: a per-address limit of 2, a listing limit of
        // 3, and expiry points of 15 s and 60 s that the MemoryStore tests step across.
        limits.memberTimeout = 15s;
        limits.emptyRoomTimeout = 15s;
        limits.fullRoomKeep = 60s;
        limits.maxRooms = 50;
        limits.maxRoomsPerAddress = 2;
        limits.maxListed = 3;
        store = makeStore<Store>(limits);
    }

    int create(int size = 2, const std::string& owner = "10.0.0.1") {
        // An empty password hashed with the second argument 1 gives an open room. A refused create
        // fails the test and still returns whatever code the result carries.
        const CreateResult result = store->create(size, hashPassword("", 1), owner, now);
        EXPECT_EQ(result.outcome, Outcome::Ok);
        return result.code;
    }
    Outcome join(int code, const std::string& remote, int slot = -1) {
        // The salt is read back from the room and passed as proof of which room is meant, and slot
        // -1 asks for the next free slot.
        return store->join(code, store->password(code).password.salt, slot, {remote, "{}"}, now);
    }
    std::vector<std::string> slots(int code, const std::string& remote) {
        // Member remotes in slot order as one member sees them; the status call also counts as
        // that member's poll.
        std::vector<std::string> remotes;
        for (const Member& member : store->status(code, remote, now).room.members)
            remotes.push_back(member.remote);
        return remotes;
    }

    StoreLimits limits;
    std::unique_ptr<RoomStore> store;
    // Read once at construction; MemoryStore tests move it by hand to step the store's clock,
    // while the Redis store keeps its own time.
    Clock::time_point now = Clock::now();
};

using Stores = testing::Types<MemoryStore, RedisStore>;
class StoreNames {
public:
    // Names each instantiation's tests Memory or Redis instead of by a numeric index.
    template <class Store> static std::string GetName(int) {
        return std::is_same_v<Store, MemoryStore> ? "Memory" : "Redis";
    }
};
TYPED_TEST_SUITE(RoomStoreTest, Stores, StoreNames);

using MemoryStoreTest = RoomStoreTest<MemoryStore>;
} // namespace

// With a, b and c in a four-slot room, b's leave closes the gap. The members are then a and c, and
// the next free slot is 2: asking for slot 3 is refused, slot 2 succeeds, and the count ends at
// three members.
TYPED_TEST(RoomStoreTest, SlotsStayContiguous) {
    const int code = this->create(4);
    for (const char* remote : {"a:1", "b:1", "c:1"})
        ASSERT_EQ(this->join(code, remote), Outcome::Ok);
    EXPECT_EQ(this->store->leave(code, "b:1", this->now), Outcome::Ok);
    EXPECT_EQ(this->slots(code, "a:1"), (std::vector<std::string>{"a:1", "c:1"}));
    EXPECT_EQ(this->join(code, "d:1", 3), Outcome::SlotTaken);
    EXPECT_EQ(this->join(code, "d:1", 2), Outcome::Ok);
    EXPECT_EQ(this->store->leave(code, "b:1", this->now), Outcome::NotMember);
    EXPECT_EQ(this->store->counts().members, 3);
}

TYPED_TEST(RoomStoreTest, JoinNeedsTheSameRoomNotJustTheCode) {
    const int code = this->create();
    // A wrong salt with the right code, or the right salt with a neighbouring code, both find no
    // room, so the code alone does not admit anyone.
    EXPECT_EQ(this->store->join(code, "another room's salt", -1, {"a:1", "{}"}, this->now), Outcome::NoRoom);
    EXPECT_EQ(
        this->store->join(code + 1, this->store->password(code).password.salt, -1, {"a:1", "{}"}, this->now),
        Outcome::NoRoom);
}

TYPED_TEST(RoomStoreTest, ListShowsOpenRoomsOldestFirstUpToTheLimit) {
    std::vector<int> codes;
    // Each room has its own owner, so the per-address limit of 2 does not stop the five creates.
    // Filling room 0 hides it; the listing limit of 3 then shows rooms 1 to 3 in creation order
    // and leaves room 4 out.
    for (int i = 0; i < 5; i++)
        codes.push_back(this->create(2, "10.0.0." + std::to_string(i)));
    this->join(codes[0], "a:1");
    this->join(codes[0], "b:1");
    const ListResult listed = this->store->list(this->now);
    ASSERT_EQ(listed.rooms.size(), 3u);
    EXPECT_EQ(listed.rooms[0].code, codes[1]);
    EXPECT_EQ(listed.rooms[2].code, codes[3]);
    // The full room comes back in its old place when a player leaves.
    this->store->leave(codes[0], "a:1", this->now);
    EXPECT_EQ(this->store->list(this->now).rooms[0].code, codes[0]);
    EXPECT_EQ(this->store->list(this->now).rooms[0].player_count, 1);
}

TEST_F(MemoryStoreTest, ExpiryAtTheExactMoment) {
    const int unjoined = create();
    const int waiting = create(2, "10.0.0.2");
    ASSERT_EQ(join(waiting, "a:1"), Outcome::Ok);
    // The unjoined room reaches the empty-room timeout, and the waiting room's only member reaches
    // the member timeout, both 15 s after now. One millisecond earlier nothing goes; at exactly 15
    // s both rooms and the member are gone.
    store->sweep(now + 15s - 1ms);
    EXPECT_EQ(store->counts().rooms, 2);
    EXPECT_EQ(store->counts().members, 1);
    store->sweep(now + 15s);
    EXPECT_EQ(store->counts().rooms, 0) << "an unjoined room and a room whose only player went silent";
    EXPECT_EQ(store->counts().members, 0);
    EXPECT_EQ(store->status(unjoined, "a:1", now).outcome, Outcome::NoRoom);
    // Their owners may create rooms again.
    EXPECT_EQ(store->create(2, hashPassword("", 1), "10.0.0.1", now).outcome, Outcome::Ok);
}

TEST_F(MemoryStoreTest, PollingKeepsAMemberAndFullRoomsStayForLatePolls) {
    // a polls at 10 s, so a sweep 14 s later is still inside its 15 s timeout. b's join fills the
    // room at that moment, and the full room is kept 60 s from then: present at 59 s, gone at 60
    // s.
    const int code = create();
    join(code, "a:1");
    now += 10s;
    store->status(code, "a:1", now);
    store->sweep(now + 14s);
    EXPECT_EQ(store->counts().members, 1);
    join(code, "b:1");
    const Clock::time_point full = now;
    store->sweep(full + 59s);
    EXPECT_EQ(store->status(code, "b:1", full + 59s).outcome, Outcome::Ok);
    store->sweep(full + 60s);
    EXPECT_EQ(store->status(code, "b:1", full + 60s).outcome, Outcome::NoRoom);
}

TYPED_TEST(RoomStoreTest, RoomLimits) {
    // The owner's two rooms reach its limit of 2, and 48 more from other owners reach the total of
    // 50; mayCreate must refuse with the same outcome create gives. The oldest listed room then
    // gains a member who leaves, and since a room emptied by a leave is removed, one place under
    // the total is free again.
    this->create(2, "10.0.0.1");
    this->create(2, "10.0.0.1");
    EXPECT_EQ(this->store->mayCreate("10.0.0.1", this->now), Outcome::TooManyRoomsForAddress);
    EXPECT_EQ(this->store->create(2, hashPassword("", 1), "10.0.0.1", this->now).outcome,
              Outcome::TooManyRoomsForAddress);
    for (int i = 0; i < 48; i++)
        this->create(2, "10.1.0." + std::to_string(i));
    EXPECT_EQ(this->store->mayCreate("10.2.0.1", this->now), Outcome::TooManyRooms);
    EXPECT_EQ(this->store->create(2, hashPassword("", 1), "10.2.0.1", this->now).outcome,
              Outcome::TooManyRooms);
    const int code = this->store->list(this->now).rooms[0].code;
    this->join(code, "a:1");
    this->store->leave(code, "a:1", this->now);
    EXPECT_EQ(this->store->create(2, hashPassword("", 1), "10.2.0.1", this->now).outcome, Outcome::Ok)
        << "a room emptied by its last leave is gone at once";
}

// A member's reported ping reaches the others with its next poll and stays until it reports
// another; a poll without one keeps the last.
TYPED_TEST(RoomStoreTest, EachMembersReportedPingIsShownToTheRoom) {
    const int code = this->create(2);
    ASSERT_EQ(this->join(code, "a:1"), Outcome::Ok);
    ASSERT_EQ(this->join(code, "b:1"), Outcome::Ok);
    // The fourth argument to status is the asker's reported ping, with -1 meaning none reported.
    // The result follows slot order, a first. A report of 0 replaces 42, so 0 counts as a real
    // value.
    const auto pings = [&](const std::string& asker, int reported) {
        std::vector<int> seen;
        for (const Member& member : this->store->status(code, asker, this->now, reported).room.members)
            seen.push_back(member.ping);
        return seen;
    };
    EXPECT_EQ(pings("a:1", -1), (std::vector<int>{-1, -1})) << "nobody reported one yet";
    EXPECT_EQ(pings("a:1", 42), (std::vector<int>{42, -1}));
    EXPECT_EQ(pings("b:1", 7), (std::vector<int>{42, 7}));
    EXPECT_EQ(pings("a:1", -1), (std::vector<int>{42, 7}));
    EXPECT_EQ(pings("a:1", 0), (std::vector<int>{0, 7}));
}

TYPED_TEST(RoomStoreTest, MatchKeyIsDrawnEachTimeTheRoomFills) {
    // No key while the room waits. Filling draws a 64-character key that both members see, a leave
    // clears it, and the next fill draws a different one.
    const int code = this->create(2);
    ASSERT_EQ(this->join(code, "a:1"), Outcome::Ok);
    EXPECT_EQ(this->store->status(code, "a:1", this->now).room.matchKey, "");
    ASSERT_EQ(this->join(code, "b:1"), Outcome::Ok);
    const std::string first = this->store->status(code, "a:1", this->now).room.matchKey;
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(this->store->status(code, "b:1", this->now).room.matchKey, first);
    ASSERT_EQ(this->store->leave(code, "b:1", this->now), Outcome::Ok);
    EXPECT_EQ(this->store->status(code, "a:1", this->now).room.matchKey, "");
    ASSERT_EQ(this->join(code, "c:1"), Outcome::Ok);
    const std::string second = this->store->status(code, "a:1", this->now).room.matchKey;
    EXPECT_EQ(second.size(), 64u);
    EXPECT_NE(second, first) << "a new match gets a new key";
}

// Spectators of a running room: counted apart from the players, never more than the room admits,
// and only while its match runs; a player's leave ends the match they watched.
TYPED_TEST(RoomStoreTest, SpectatorsWatchARunningRoomUpToItsLimit) {
    RoomStore& store = *this->store;
    const auto now = this->now;
    // The fifth argument to create sets how many spectators the room admits, here 2, as
    // spectatorMax and spectator_max confirm below.
    const int code = store.create(2, hashPassword("", 1), "10.0.0.1", now, 2).code;
    const std::string salt = store.password(code).password.salt;
    // watch takes the salt, as a join does; admitSpectator is the check made before the password,
    // and every case expects the two to agree.
    const auto watch = [&](const std::string& remote) { return store.watch(code, salt, remote, now); };
    ASSERT_EQ(this->join(code, "a:1"), Outcome::Ok);
    EXPECT_EQ(store.admitSpectator(code, "s:1", now).outcome, Outcome::NotRunning);
    EXPECT_EQ(watch("s:1"), Outcome::NotRunning) << "nothing to watch before the match";
    ASSERT_EQ(this->join(code, "b:1"), Outcome::Ok);

    struct Case {
        const char* remote;
        Outcome outcome;
    };
    const Case cases[] = {
        {"s:1", Outcome::Ok},
        {"s:2", Outcome::Ok},
        {"s:1", Outcome::Ok},             // watching already: refreshed, not counted twice
        {"s:3", Outcome::SpectatorsFull}, // the room admits two
        {"a:1", Outcome::AddressInRoom},  // a player of the room
    };
    // The cases run in order, so s:1 is already watching when it comes again, and s:3 finds both
    // places taken.
    for (const Case& c : cases) {
        EXPECT_EQ(store.admitSpectator(code, c.remote, now).outcome, c.outcome) << c.remote;
        EXPECT_EQ(watch(c.remote), c.outcome) << c.remote;
    }

    // A spectator polls like a member: the players, the key, who watches, how many may.
    const StatusResult seen = store.status(code, "s:2", now);
    ASSERT_EQ(seen.outcome, Outcome::Ok);
    EXPECT_EQ(seen.room.members.size(), 2u);
    EXPECT_EQ(seen.room.matchKey, store.status(code, "a:1", now).room.matchKey);
    EXPECT_EQ(seen.room.matchKey.size(), 64u);
    EXPECT_EQ(seen.room.spectatorMax, 2);
    std::vector<std::string> spectators;
    for (const Member& m : seen.room.spectators)
        spectators.push_back(m.remote);
    EXPECT_EQ(spectators, (std::vector<std::string>{"s:1", "s:2"}));

    // A running room drops out of the rooms to join and appears among the running rooms with its
    // player count, spectator count and spectator limit.
    ListResult listed = store.list(now);
    ASSERT_EQ(listed.outcome, Outcome::Ok);
    EXPECT_TRUE(listed.rooms.empty()) << "a running room is no room to join";
    ASSERT_EQ(listed.running.size(), 1u);
    EXPECT_EQ(listed.running[0].code, code);
    EXPECT_EQ(listed.running[0].player_count, 2);
    EXPECT_EQ(listed.running[0].spectator_count, 2);
    EXPECT_EQ(listed.running[0].spectator_max, 2);

    // A spectator that leaves frees its place; a player that leaves ends the match watched.
    ASSERT_EQ(store.leave(code, "s:1", now), Outcome::Ok);
    EXPECT_EQ(watch("s:3"), Outcome::Ok);
    // b's leave stops the match, which drops every spectator. s:3 is no longer in the room, the
    // room leaves the running list, and watching is refused again.
    ASSERT_EQ(store.leave(code, "b:1", now), Outcome::Ok);
    EXPECT_EQ(store.status(code, "s:3", now).outcome, Outcome::NotMember);
    EXPECT_TRUE(store.status(code, "a:1", now).room.spectators.empty());
    EXPECT_TRUE(store.list(now).running.empty());
    EXPECT_EQ(watch("s:3"), Outcome::NotRunning);
}

TYPED_TEST(RoomStoreTest, ARoomThatAdmitsNoSpectatorsIsNotListedToWatch) {
    RoomStore& store = *this->store;
    // A limit of 0 refuses every spectator and keeps the room off the running list; the room
    // created without the argument gets DefaultSpectatorMax.
    const int closed = store.create(2, hashPassword("", 1), "10.0.0.1", this->now, 0).code;
    const int watched = this->create(2, "10.0.0.2");
    for (const int code : {closed, watched}) {
        ASSERT_EQ(this->join(code, "a:" + std::to_string(code)), Outcome::Ok);
        ASSERT_EQ(this->join(code, "b:" + std::to_string(code)), Outcome::Ok);
    }
    EXPECT_EQ(store.admitSpectator(closed, "s:1", this->now).outcome, Outcome::SpectatorsFull);
    EXPECT_EQ(store.watch(closed, store.password(closed).password.salt, "s:1", this->now),
              Outcome::SpectatorsFull);
    const ListResult listed = store.list(this->now);
    ASSERT_EQ(listed.running.size(), 1u);
    EXPECT_EQ(listed.running[0].code, watched);
    EXPECT_EQ(listed.running[0].spectator_max, DefaultSpectatorMax);
    EXPECT_EQ(store.status(watched, "a:" + std::to_string(watched), this->now).room.spectatorMax,
              DefaultSpectatorMax);
}

TYPED_TEST(RoomStoreTest, AWatchSpendsAndGetsBackThePasswordBudgetLikeAJoin) {
    // The store is rebuilt because it receives its limits when it is made.
    this->limits.passwordTries = 3;
    this->store = makeStore<TypeParam>(this->limits);
    RoomStore& store = *this->store;
    const int code = store.create(2, hashPassword("pw", 1), "10.0.0.1", this->now, 4).code;
    const std::string salt = store.password(code).password.salt;
    ASSERT_EQ(store.join(code, salt, -1, {"a:1", "{}"}, this->now), Outcome::Ok);
    ASSERT_EQ(store.join(code, salt, -1, {"b:1", "{}"}, this->now), Outcome::Ok);
    // A right password gives its try back; three wrong ones spend the budget, and the next watch
    // is locked out like a join would be.
    const AdmitResult right = store.admitSpectator(code, "s:1", this->now);
    ASSERT_EQ(right.outcome, Outcome::Ok);
    // admitSpectator hands back the room's password record for the caller to check;
    // passwordAccepted then returns the try that the admit spent.
    EXPECT_TRUE(checkPassword(right.password, "pw", 1));
    store.passwordAccepted(code, right.password.salt);
    // Three admits with no passwordAccepted after them spend all three tries. The fourth is locked
    // with a wait of at least a second, and so is a different spectator, because the budget
    // belongs to the room.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(store.admitSpectator(code, "s:1", this->now).outcome, Outcome::Ok) << i;
    const AdmitResult locked = store.admitSpectator(code, "s:1", this->now);
    EXPECT_EQ(locked.outcome, Outcome::PasswordLocked);
    EXPECT_GE(locked.retryAfter, 1);
    EXPECT_EQ(store.admitSpectator(code, "s:2", this->now).outcome, Outcome::PasswordLocked) << "the room's budget";
}

// A spectator that stops polling stops watching; a player polling from its match keeps the full
// room (and the way in for spectators) past the time a full room is kept.
TEST_F(MemoryStoreTest, SilentSpectatorsGoAndPlayingPollsKeepTheRunningRoom) {
    const int code = create();
    ASSERT_EQ(join(code, "a:1"), Outcome::Ok);
    ASSERT_EQ(join(code, "b:1"), Outcome::Ok);
    const std::string salt = store->password(code).password.salt;
    ASSERT_EQ(store->watch(code, salt, "s:1", now), Outcome::Ok);
    ASSERT_EQ(store->watch(code, salt, "s:2", now), Outcome::Ok);
    const Clock::time_point start = now;
    // Every 5 s for 120 s, a polls as playing (fifth argument true) and s:2 polls as a spectator,
    // while s:1 stays silent. s:1 is therefore swept 15 s after its watch, and the room outlives
    // the 60 s full-room keep.
    for (Clock::time_point t = start; t <= start + 120s; t += 5s) {
        store->status(code, "a:1", t, -1, true);
        store->status(code, "s:2", t);
        store->sweep(t);
    }
    const StatusResult late = store->status(code, "a:1", start + 120s);
    ASSERT_EQ(late.outcome, Outcome::Ok) << "the match still runs";
    ASSERT_EQ(late.room.spectators.size(), 1u);
    EXPECT_EQ(late.room.spectators[0].remote, "s:2");
    // Exactly at the member timeout after its last poll, not before.
    ASSERT_EQ(store->watch(code, salt, "s:3", start + 120s), Outcome::Ok);
    // s:3 watched, and s:2 last polled, at 120 s, so both stay until 1 ms before 135 s and both go
    // at 135 s.
    store->sweep(start + 135s - 1ms);
    EXPECT_EQ(store->status(code, "a:1", start + 135s - 1ms, -1, true).room.spectators.size(), 2u);
    store->sweep(start + 135s);
    EXPECT_EQ(store->status(code, "a:1", start + 135s, -1, true).room.spectators.size(), 0u);
    // Once the players stop polling the room goes after the keep.
    store->sweep(start + 135s + 60s);
    // The last playing poll was at 135 s, so the 60 s keep ends at 195 s and the room is gone.
    EXPECT_EQ(store->status(code, "a:1", start + 195s).outcome, Outcome::NoRoom);
}

// What a join meets before its password is hashed: one slot per address, the next free slot only,
// and a password budget that a right password does not spend.
TYPED_TEST(RoomStoreTest, AdmitChecksSlotsAndSpendsThePasswordBudget) {
    this->limits.passwordTries = 2;
    this->store = makeStore<TypeParam>(this->limits);
    RoomStore& store = *this->store;
    const auto now = this->now;
    const int code = store.create(4, hashPassword("pw", 1), "10.0.0.1", now).code;
    // admit checks the room, the slot and the address, and returns the password record without
    // hashing any guess; passwordAccepted hands the try back.
    const AdmitResult first = store.admit(code, -1, "10.0.0.5:1", now);
    ASSERT_EQ(first.outcome, Outcome::Ok);
    EXPECT_TRUE(checkPassword(first.password, "pw", 1));
    store.passwordAccepted(code, first.password.salt);
    ASSERT_EQ(store.join(code, first.password.salt, -1, {"10.0.0.5:1", "{}"}, now), Outcome::Ok);
    // Another port on the same host counts as the same address, so it is refused at admit and at
    // join alike.
    EXPECT_EQ(store.admit(code, -1, "10.0.0.5:2", now).outcome, Outcome::AddressInRoom);
    EXPECT_EQ(store.join(code, first.password.salt, -1, {"10.0.0.5:2", "{}"}, now), Outcome::AddressInRoom);
    // The room holds one member, so slot 3 is not the next free slot.
    EXPECT_EQ(store.admit(code, 3, "10.0.0.6:1", now).outcome, Outcome::SlotTaken);
    EXPECT_EQ(store.admit(code + 1, -1, "10.0.0.6:1", now).outcome, Outcome::NoRoom);
    // Two tries not given back (wrong passwords) spend the budget: the next admit locks the room.
    EXPECT_EQ(store.admit(code, -1, "10.0.0.6:1", now).outcome, Outcome::Ok);
    // The refused admits above spent nothing. This admit and the one before spend the budget of 2,
    // so the third is locked with a 60 second wait.
    EXPECT_EQ(store.admit(code, -1, "10.0.0.7:1", now).outcome, Outcome::Ok);
    const AdmitResult locked = store.admit(code, -1, "10.0.0.8:1", now);
    EXPECT_EQ(locked.outcome, Outcome::PasswordLocked);
    EXPECT_EQ(locked.retryAfter, 60);
    EXPECT_EQ(store.admit(code, -1, "10.0.0.5:1", now).outcome, Outcome::PasswordLocked)
        << "a member joining again meets the lock too";
    // An open room spends nothing.
    const int open = store.create(4, hashPassword("", 1), "10.0.0.2", now).code;
    // Admits to a room with an empty password never spend tries, so five in a row pass.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(store.admit(open, -1, "10.0.1." + std::to_string(i) + ":1", now).outcome, Outcome::Ok);
}

namespace {
// Polls `condition` for up to `seconds`.
template <class Condition> bool eventually(Condition condition, double seconds = 10) {
    // The condition is checked every 100 ms, and once more after the deadline, so a condition met
    // during the last sleep still counts.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}
} // namespace

// Every way a room ends hands its place back to its owner, round after round: an address that
// used up its limit is never locked out for good. A full room of the owner's lives on through
// the rounds, so the count cannot come right only by being forgotten whole. The Redis store keeps
// Redis's time, so its rooms are given short lives and the test waits for them.
TYPED_TEST(RoomStoreTest, AnOwnerCreatesAgainOnceItsRoomsAreGoneRoundAfterRound) {
    // Short lives let Redis expire rooms within about a second. The per-address limit of 3 leaves
    // two places per round beside the full room.
    this->limits.memberTimeout = 300ms;
    this->limits.emptyRoomTimeout = 300ms;
    this->limits.maxRoomsPerAddress = 3;
    this->store = makeStore<TypeParam>(this->limits);
    RoomStore& store = *this->store;
    const std::string owner = "10.0.0.1";
    const auto create = [&] { return store.create(2, hashPassword("", 1), owner, this->now); };
    // playing stays full through every round under the 60 s full-room keep, and the last line
    // checks that it is still there.
    const int playing = create().code;
    ASSERT_EQ(this->join(playing, "x:1"), Outcome::Ok);
    ASSERT_EQ(this->join(playing, "y:1"), Outcome::Ok);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        int codes[2] = {};
        for (int& code : codes) {
            const CreateResult created = create();
            ASSERT_TRUE(created.outcome == Outcome::Ok) << "refused: the owner's ended rooms still count";
            code = created.code;
        }
        const auto [emptied, left] = codes;
        // Two new rooms plus the full one reach the limit of 3, so a further create must be
        // refused.
        ASSERT_EQ(create().outcome, Outcome::TooManyRoomsForAddress);
        // One room loses its last player by a leave; the other is never joined, or its only
        // player falls silent, and expires.
        ASSERT_EQ(this->join(emptied, "a:1"), Outcome::Ok);
        ASSERT_EQ(store.leave(emptied, "a:1", this->now), Outcome::Ok);
        // On odd rounds left gets one member who never polls again; on even rounds it stays
        // unjoined. Either way it expires after 300 ms.
        if (round % 2 == 1) {
            ASSERT_EQ(this->join(left, "b:1"), Outcome::Ok);
        }
        // Only the in-memory store follows the test's clock, so that clock is moved past the
        // timeouts and the store swept; the Redis store expires rooms on its own.
        if constexpr (std::is_same_v<TypeParam, MemoryStore>) {
            this->now += 300ms;
            store.sweep(this->now);
        }
        // One room left means only playing remains.
        ASSERT_TRUE(eventually([&] { return store.counts().rooms == 1; }))
            << store.counts().rooms << " rooms left";
    }
    EXPECT_TRUE(create().outcome == Outcome::Ok);
    EXPECT_EQ(store.status(playing, "x:1", this->now).outcome, Outcome::Ok);
}

TEST(RedisStore, SilentMembersAndIdleRoomsExpireInRedisAndLeaveNothingBehind) {
    StoreLimits limits;
    // Timeouts of 2.5 s and a full-room keep of 8 s let the test run in real time, and its three
    // rooms fill the owner's limit of 3.
    limits.memberTimeout = 2500ms;
    limits.emptyRoomTimeout = 2500ms;
    limits.fullRoomKeep = 8000ms;
    limits.maxRoomsPerAddress = 3;
    const std::unique_ptr<RoomStore> store = makeStore<RedisStore>(limits);
    const auto now = Clock::now();
    auto create = [&](int size) { return store->create(size, hashPassword("", 1), "10.0.0.1", now); };
    auto join = [&](int code, const std::string& remote) {
        return store->join(code, store->password(code).password.salt, -1, {remote, "{}"}, now);
    };
    auto gone = [&](int code) { return store->password(code).outcome == Outcome::NoRoom; };
    const int unjoined = create(2).code;
    const int waiting = create(4).code;
    const int full = create(2).code;
    for (const auto& [code, remote] :
         {std::pair{waiting, "a:1"}, {waiting, "b:1"}, {full, "x:1"}, {full, "y:1"}})
        ASSERT_EQ(join(code, remote), Outcome::Ok);
    EXPECT_EQ(create(2).outcome, Outcome::TooManyRoomsForAddress);

    // a:1 polls, b:1 stays silent.
    for (auto end = Clock::now() + 3500ms; Clock::now() < end; std::this_thread::sleep_for(100ms))
        ASSERT_EQ(store->status(waiting, "a:1", now).outcome, Outcome::Ok);
    // For 3.5 s, a polled every 100 ms while b never did. Past the 2.5 s timeout, b and the
    // unjoined room are gone, while the full room is still within its 8 s keep.
    EXPECT_TRUE(gone(unjoined));
    const StatusResult polled = store->status(waiting, "a:1", now);
    ASSERT_EQ(polled.room.members.size(), 1u);
    EXPECT_EQ(polled.room.members[0].remote, "a:1");
    EXPECT_EQ(store->status(full, "x:1", now).outcome, Outcome::Ok) << "full rooms stay for late polls";
    // The unjoined room's expiry freed one of the owner's three places.
    const CreateResult again = create(2);
    EXPECT_EQ(again.outcome, Outcome::Ok) << "an expired room no longer counts against its owner";

    // Waits up to 15 s, which covers the 8 s keep and the new room's empty timeout; after that no
    // rooms should be counted.
    EXPECT_TRUE(eventually([&] { return gone(waiting) && gone(full) && gone(again.code); }, 15));
    EXPECT_EQ(store->counts().rooms, 0);
    store->sweep(now);
    // After a sweep only lobby:order may remain under the prefix; any other key left by expired
    // rooms fails the test and is printed.
    EXPECT_TRUE(eventually([] {
        return sharedRedis().command({"KEYS", "lobby:*"}) == std::vector<std::string>{"lobby:order"};
    })) << "left behind: "
        << testing::PrintToString(sharedRedis().command({"KEYS", "lobby:*"}));
}

TEST(RedisStore, RefusesWhileRedisIsDownAndRecoversWhenItIsBack) {
    // This test has its own server rather than the shared one, so stopping it affects no other
    // test.
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    RedisStore store(*parseRedisUrl(redis.url()), StoreLimits{}, 4);
    const auto now = Clock::now();
    const int code = store.create(2, hashPassword("", 1), "10.0.0.1", now).code;
    const std::string salt = store.password(code).password.salt;
    ASSERT_EQ(store.join(code, salt, -1, {"a:1", "{}"}, now), Outcome::Ok);

    redis.stop();
    // With the server stopped, every operation must report StoreUnavailable rather than fail in
    // some other way.
    const std::vector<std::pair<const char*, std::function<Outcome()>>> operations = {
        {"create", [&] { return store.create(2, hashPassword("", 1), "10.0.0.1", now).outcome; }},
        {"password", [&] { return store.password(code).outcome; }},
        {"join",
         [&] {
             return store.join(code, salt, -1, {"b:1", "{}"}, now);
         }},
        {"leave", [&] { return store.leave(code, "a:1", now); }},
        {"status", [&] { return store.status(code, "a:1", now).outcome; }},
        {"list", [&] { return store.list(now).outcome; }},
    };
    // Twice: the first call finds the connection broken, the second finds no server to connect to.
    for (int round = 0; round < 2; round++)
        for (const auto& [name, operation] : operations)
            EXPECT_EQ(operation(), Outcome::StoreUnavailable) << name;
    store.sweep(now);
    // counts reports -1 rooms while the store cannot reach Redis.
    EXPECT_EQ(store.counts().rooms, -1);

    // start reuses the same port, so the store's address stays right; the store reconnects on a
    // later call, which eventually waits for.
    ASSERT_TRUE(redis.start());
    EXPECT_TRUE(eventually([&] { return store.list(now).outcome == Outcome::Ok; }));
    EXPECT_EQ(store.create(2, hashPassword("", 1), "10.0.0.1", now).outcome, Outcome::Ok);
}

TEST(RedisStore, Urls) {
    struct Case {
        const char* url;
        bool valid;
        RedisAddress address;
    };
    // Without a port, 6379 is used; without a path, database 0. The user ends at the first colon,
    // so the password may contain colons, and the path must be a number.
    const Case cases[] = {
        {"redis://cache", true, {"cache", 6379, 0, "", ""}},
        {"redis://127.0.0.1:7000/3", true, {"127.0.0.1", 7000, 3, "", ""}},
        {"redis://:secret@cache:7000", true, {"cache", 7000, 0, "", "secret"}},
        {"redis://lobby:se:cret@cache/", true, {"cache", 6379, 0, "lobby", "se:cret"}},
        {"http://cache", false, {}},
        {"redis://", false, {}},
        {"redis://:7000", false, {}},
        {"redis://cache:0", false, {}},
        {"redis://cache:65536", false, {}},
        {"redis://cache:port", false, {}},
        {"redis://cache/one", false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<RedisAddress> parsed = parseRedisUrl(c.url);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.url;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.address.host) << c.url;
        EXPECT_EQ(parsed->port, c.address.port) << c.url;
        EXPECT_EQ(parsed->db, c.address.db) << c.url;
        EXPECT_EQ(parsed->user, c.address.user) << c.url;
        EXPECT_EQ(parsed->password, c.address.password) << c.url;
    }
}

TEST(RedisStore, AuthenticatesWithThePasswordOfItsUrlOrOfTheEnvironment) {
    RedisProcess redis;
    ASSERT_TRUE(redis.running());
    // From here on the server requires a password from every new connection.
    redis.command({"CONFIG", "SET", "requirepass", "s3cret"});
    // makeRoomStore builds the store from the options; a null store also counts as unavailable.
    auto listWith = [&](const std::string& url) {
        LobbyOptions options;
        options.redisUrl = url;
        std::string error;
        const std::unique_ptr<RoomStore> store = makeRoomStore(options, error);
        return store ? store->list(Clock::now()).outcome : Outcome::StoreUnavailable;
    };
    const std::string hostPort = "127.0.0.1:" + std::to_string(redis.port());
    // No password, or a wrong one, is refused. The right password in the URL works, with database
    // 2 selected, and a URL without a password takes it from the environment variable, which is
    // then removed so later tests do not pick it up.
    EXPECT_EQ(listWith("redis://" + hostPort), Outcome::StoreUnavailable);
    EXPECT_EQ(listWith("redis://:wrong@" + hostPort), Outcome::StoreUnavailable);
    EXPECT_EQ(listWith("redis://:s3cret@" + hostPort + "/2"), Outcome::Ok);
    setenv("SKIRMORA_REDIS_PASSWORD", "s3cret", 1);
    EXPECT_EQ(listWith("redis://" + hostPort), Outcome::Ok);
    unsetenv("SKIRMORA_REDIS_PASSWORD");
}

// Each member's other addresses stay its own however the slots move: a refreshed join replaces
// them, a member that leaves takes its own along, and one that comes back starts without them.
TYPED_TEST(RoomStoreTest, CandidatesFollowTheirMember) {
    const int code = this->create(4);
    const std::string salt = this->store->password(code).password.salt;
    // The member's fourth field carries the candidates.
    const auto joinWith = [&](const std::string& remote, const std::string& candidates) {
        return this->store->join(code, salt, -1, {remote, "{}", -1, candidates}, this->now);
    };
    const auto candidatesOf = [&] {
        std::vector<std::string> seen;
        for (const Member& member : this->store->status(code, "c:1", this->now).room.members)
            seen.push_back(member.remote + "=" + member.candidates);
        return seen;
    };
    ASSERT_EQ(joinWith("a:1", R"([{"kind":"host","remote":"192.0.2.2:1"}])"), Outcome::Ok);
    ASSERT_EQ(joinWith("b:1", "[]"), Outcome::Ok);
    ASSERT_EQ(joinWith("c:1", R"([{"kind":"srflx","remote":"198.51.100.2:9"}])"), Outcome::Ok);
    // a joining again replaces its candidates and keeps its slot, so the order stays a, b, c.
    ASSERT_EQ(joinWith("a:1", R"([{"kind":"srflx","remote":"198.51.100.1:7"}])"), Outcome::Ok);
    EXPECT_EQ(candidatesOf(),
              (std::vector<std::string>{R"(a:1=[{"kind":"srflx","remote":"198.51.100.1:7"}])", "b:1=[]",
                                        R"(c:1=[{"kind":"srflx","remote":"198.51.100.2:9"}])"}));
    ASSERT_EQ(this->store->leave(code, "a:1", this->now), Outcome::Ok);
    // After a's leave the slots close up to b and c. a comes back last and shows "[]", because
    // this join gives no candidates.
    ASSERT_EQ(this->join(code, "a:1"), Outcome::Ok);
    EXPECT_EQ(candidatesOf(),
              (std::vector<std::string>{"b:1=[]", R"(c:1=[{"kind":"srflx","remote":"198.51.100.2:9"}])",
                                        "a:1=[]"}));
}
