// The room rules every store keeps, on a clock the test moves.

#include "server/memory_store.h"

#include <gtest/gtest.h>

using namespace lobby;
using namespace std::chrono_literals;

namespace {
class RoomStoreTest : public testing::Test {
protected:
    RoomStoreTest() {
        limits.memberTimeout = 15s;
        limits.emptyRoomTimeout = 15s;
        limits.fullRoomKeep = 60s;
        limits.maxRooms = 50;
        limits.maxRoomsPerAddress = 2;
        limits.maxListed = 3;
        store = std::make_unique<MemoryStore>(limits);
    }

    int create(int size = 2, const std::string& owner = "10.0.0.1") {
        const CreateResult result = store->create(size, hashPassword("", 1), owner, now);
        EXPECT_EQ(result.outcome, Outcome::Ok);
        return result.code;
    }
    Outcome join(int code, const std::string& remote, int slot = -1) {
        return store->join(code, store->password(code).password.salt, slot, {remote, "{}"}, now);
    }
    std::vector<std::string> slots(int code, const std::string& remote) {
        std::vector<std::string> remotes;
        for (const Member& member : store->status(code, remote, now).room.members)
            remotes.push_back(member.remote);
        return remotes;
    }

    StoreLimits limits;
    std::unique_ptr<RoomStore> store;
    Clock::time_point now = Clock::now();
};
} // namespace

TEST_F(RoomStoreTest, SlotsStayContiguous) {
    const int code = create(4);
    for (const char* remote : {"a:1", "b:1", "c:1"})
        ASSERT_EQ(join(code, remote), Outcome::Ok);
    EXPECT_EQ(store->leave(code, "b:1", now), Outcome::Ok);
    EXPECT_EQ(slots(code, "a:1"), (std::vector<std::string>{"a:1", "c:1"}));
    EXPECT_EQ(join(code, "d:1", 3), Outcome::SlotTaken);
    EXPECT_EQ(join(code, "d:1", 2), Outcome::Ok);
    EXPECT_EQ(store->leave(code, "b:1", now), Outcome::NotMember);
    EXPECT_EQ(store->counts().members, 3);
}

TEST_F(RoomStoreTest, JoinNeedsTheSameRoomNotJustTheCode) {
    const int code = create();
    EXPECT_EQ(store->join(code, "another room's salt", -1, {"a:1", "{}"}, now), Outcome::NoRoom);
    EXPECT_EQ(store->join(code + 1, store->password(code).password.salt, -1, {"a:1", "{}"}, now),
              Outcome::NoRoom);
}

TEST_F(RoomStoreTest, ListShowsOpenRoomsOldestFirstUpToTheLimit) {
    std::vector<int> codes;
    for (int i = 0; i < 5; i++)
        codes.push_back(create(2, "10.0.0." + std::to_string(i)));
    join(codes[0], "a:1");
    join(codes[0], "b:1");
    const ListResult listed = store->list(now);
    ASSERT_EQ(listed.rooms.size(), 3u);
    EXPECT_EQ(listed.rooms[0].code, codes[1]);
    EXPECT_EQ(listed.rooms[2].code, codes[3]);
    // The full room comes back in its old place when a player leaves.
    store->leave(codes[0], "a:1", now);
    EXPECT_EQ(store->list(now).rooms[0].code, codes[0]);
    EXPECT_EQ(store->list(now).rooms[0].player_count, 1);
}

TEST_F(RoomStoreTest, ExpiryAtTheExactMoment) {
    const int unjoined = create();
    const int waiting = create(2, "10.0.0.2");
    ASSERT_EQ(join(waiting, "a:1"), Outcome::Ok);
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

TEST_F(RoomStoreTest, PollingKeepsAMemberAndFullRoomsStayForLatePolls) {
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

TEST_F(RoomStoreTest, RoomLimits) {
    create(2, "10.0.0.1");
    create(2, "10.0.0.1");
    EXPECT_EQ(store->create(2, hashPassword("", 1), "10.0.0.1", now).outcome,
              Outcome::TooManyRoomsForAddress);
    for (int i = 0; i < 48; i++)
        create(2, "10.1.0." + std::to_string(i));
    EXPECT_EQ(store->create(2, hashPassword("", 1), "10.2.0.1", now).outcome, Outcome::TooManyRooms);
    const int code = store->list(now).rooms[0].code;
    join(code, "a:1");
    store->leave(code, "a:1", now);
    EXPECT_EQ(store->create(2, hashPassword("", 1), "10.2.0.1", now).outcome, Outcome::Ok)
        << "a room emptied by its last leave is gone at once";
}
