// The rollback snapshot's canonical bytes and its checksum: peers compare them, so equal matches
// must give equal bytes whatever memory the snapshot was built in, and the checksum must see
// every byte of the simulation and none of what drawing or the music writes.

#include "support/sim_fixture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

// saveState's result built in storage first filled with `fill`, as a peer's buffer may be.
Bytes savedInto(const Game& game, unsigned char fill) {
    alignas(Game::SaveState) unsigned char storage[sizeof(Game::SaveState)];
    std::memset(storage, fill, sizeof storage);
    const Game::SaveState* snapshot = new (storage) Game::SaveState(game.saveState());
    const auto* begin = reinterpret_cast<const unsigned char*>(snapshot);
    return Bytes(begin, begin + sizeof(Game::SaveState));
}

class SnapshotTest : public sim::SimTest {};

TEST_F(SnapshotTest, EqualMatchesGiveEqualBytesWhateverTheMemoryHeld) {
    Game game;
    startMatch(game, 2);
    step(game, {"rA", "l"});
    EXPECT_EQ(savedInto(game, 0x00), savedInto(game, 0xAB));
    EXPECT_EQ(savedInto(game, 0xFF), savedInto(game, 0x5A));
}

TEST_F(SnapshotTest, ChecksumSeesEveryByteButTheDrawingAndMusicFlags) {
    Game game;
    startMatch(game, 4);
    for (int i = 0; i < 30; i++)
        step(game, {"rA", "l", "dB", "u"});
    const Game::SaveState snapshot = game.saveState();
    const uint64_t base = snapshotChecksum(snapshot);
    EXPECT_EQ(base, snapshotChecksum(game.saveState()));

    const size_t excluded[] = {offsetof(Game::State, endAnnounced), offsetof(Game::State, fightAnnounced),
                               offsetof(Game::State, musicStarted), offsetof(Game::State, finalMusicStarted)};
    for (size_t offset = 0; offset < sizeof snapshot; offset++) {
        if (offset >= offsetof(Game::State, reserved) &&
            offset < offsetof(Game::State, reserved) + sizeof snapshot.state.reserved)
            continue;
        Game::SaveState changed = snapshot;
        unsigned char byte;
        std::memcpy(&byte, reinterpret_cast<const unsigned char*>(&snapshot) + offset, 1);
        byte ^= 1; // keeps a bool a valid bool
        std::memcpy(reinterpret_cast<unsigned char*>(&changed) + offset, &byte, 1);
        const bool drawn = std::find(std::begin(excluded), std::end(excluded), offset) != std::end(excluded);
        if (drawn)
            EXPECT_EQ(snapshotChecksum(changed), base) << "byte " << offset;
        else
            EXPECT_NE(snapshotChecksum(changed), base) << "byte " << offset;
    }
}

TEST_F(SnapshotTest, LoadingASnapshotWithStrayReservedBytesSavesCanonicalBytes) {
    Game game;
    startMatch(game, 2);
    Game::SaveState stray = game.saveState();
    std::memset(stray.state.reserved, 0x77, sizeof stray.state.reserved);
    game.loadState(stray);
    const Game::SaveState saved = game.saveState();
    EXPECT_EQ(saved.state.reserved[0], 0);
    EXPECT_EQ(saved.state.reserved[1], 0);
    EXPECT_EQ(snapshotChecksum(saved), snapshotChecksum(stray));
}
} // namespace
