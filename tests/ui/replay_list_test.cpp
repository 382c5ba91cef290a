// The replay list's rows: newest first, what each column says for every kind of match, a replay
// whose move data changed flagged before it is played, and a damaged file listed as unreadable.
#include "fight/replay_folder.h"
#include "fight/replay_support.h"
#include "services/save.h"
#include "ui/replay_list.h"

#include <gtest/gtest.h>

namespace {
using namespace replay_test;
using Row = std::array<std::string, ReplayList::Columns>;

using ReplayListTest = ReplayFixture;

TEST_F(ReplayListTest, RowsSayWhenWhatWhoWonAndHowLongNewestFirst) {
    Replay duel = record(config, 2, 150, 99).replay;
    duel.date = "2026-12-14T19:40:05Z";
    // Winner 1 is the second fighter, so the result column reads "P2 Kestrel"; winner 2 on the CPU
    // match reads "Draw", 0 on the tag match names the first team, and -1 reads "Left".
    duel.winner = 1;
    // A named fighter is listed by its name too.
    PlayerConfig named;
    // The fighter's config is round-tripped through text so the stored replay carries the new
    // name.
    ASSERT_TRUE(named.loadFromText(duel.fighters[1].config));
    named.name = "Kestrel";
    duel.fighters[1].config = named.saveToText();
    Replay cpu = record(config, 2, 3700, 99, {0, 5}).replay;
    cpu.date = "2026-12-14T21:00:00Z";
    cpu.winner = 2;
    Replay tag = record(config, 4, 60, 99).replay;
    tag.date = "2026-12-13T08:00:00Z";
    tag.winner = 0;
    // Copying the tag match keeps its fighters and length; only kind, date and winner differ.
    Replay online = tag;
    online.kind = Replay::Online;
    online.date = "2026-12-13T07:00:00Z";
    online.winner = -1;
    // A failed save returns an empty result.
    for (const Replay* replay : {&duel, &cpu, &tag, &online})
        ASSERT_FALSE(ReplayFolder::save(*replay).empty());
    // Listed by file name, with only the match column saying it is unreadable; it sorts after
    // every dated replay.
    writeTextFile("save/replays/20261212-000000-local.replay", "skirmora-replay\nnot a zlib stream");

    const std::vector<ReplayList::Entry> entries = ReplayList::load();
    ASSERT_EQ(entries.size(), 5u);
    std::vector<Row> rows;
    for (const ReplayList::Entry& entry : entries)
        rows.push_back(ReplayList::describe(entry));
    // Sorted by date, newest first: 21:00, 19:40, then the 13th's 08:00 before 07:00.
    const std::vector<Row> expected = {
        {"2026-12-14 21:00", "Versus CPU", "P1 vs CPU 5", "Draw", "0:55", "same"},
        {"2026-12-14 19:40", "Local 2P", "P1 vs P2 Kestrel", "P2 Kestrel", "0:02", "same"},
        {"2026-12-13 08:00", "Local 4P", "P1 & P2 vs P3 & P4", "P1 & P2", "0:01", "same"},
        {"2026-12-13 07:00", "Online 4P", "P1 & P2 vs P3 & P4", "Left", "0:01", "same"},
        {"20261212-000000-local", "", "Unreadable", "", "", ""},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(entries[4].problem, "the replay is damaged or cut short");
}

TEST_F(ReplayListTest, AReplayWhoseMovesChangedIsFlagged) {
    ASSERT_FALSE(ReplayFolder::save(record(config, 2, 100, 99).replay).empty());
    Animation& jab = *g::save.animationCache.at("sim_jab");
    // The move data differs only while the list loads; it is put back before the assertions so the
    // last load sees it unchanged again.
    jab.keyFrames[0].duration += 1;
    const std::vector<ReplayList::Entry> entries = ReplayList::load();
    jab.keyFrames[0].duration -= 1;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].movesChanged);
    // Column 5 reads "same" or "changed".
    EXPECT_EQ(ReplayList::describe(entries[0])[5], "changed");
    EXPECT_FALSE(ReplayList::load()[0].movesChanged);
}
} // namespace
