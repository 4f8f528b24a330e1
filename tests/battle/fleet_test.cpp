// The committed fleet battle is a real fight: every class is hit, dies and is reborn, every
// special is used, the player is hit and homeworlds are fired on; and it replays to the hash
// recorded beside it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "battle/record/replay.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "melee_fixture.h"

namespace {

const std::string Fixtures = std::string(DRELL_SOURCE_DIR) + "/tests/fixtures/";

TEST(Fleet, RecordingIsAFightOnEverySide) {
    Demo demo;
    std::string error;
    ASSERT_TRUE(ReadDemoFile(Fixtures + "fleet.demo", demo, error)) << error;
    ASSERT_EQ(demo.Battles.size(), 1u);
    // The file is the battle this fixture describes (re-record it with bench_melee_hash
    // --write-fleet when the set-up changes).
    EXPECT_EQ(EncodeDemo(demo), EncodeDemo(FleetDemo(FleetFrames)));

    const FightStats s = WatchDemo(demo);
    EXPECT_EQ(s.Frames, FleetFrames);
    for (int c = 1; c <= 9; ++c) {
        SCOPED_TRACE("class " + std::to_string(c));
        EXPECT_GE(s.Hits[c], 100);
        EXPECT_GE(s.Deaths[c], 3);
        EXPECT_GE(s.Rebirths[c], 3);
        EXPECT_GE(s.Specials[c], 20);
    }
    EXPECT_GE(s.PlayerHits, 10);
    int worlds = 0;
    for (int h = 1; h <= 9; ++h) worlds += s.WorldHits[h] > 0;
    EXPECT_GE(worlds, 5);
    EXPECT_GE(s.WorldHits[1], 20); // the fight is about Earth
    // Shots fly all the time, not in the odd burst.
    EXPECT_GE(s.ShotsInFlight, 6L * s.Frames);

    // Every side kills: the sides fight each other, not the odd straggler.
    int kills[9] = {};
    bool flies[9] = {};
    for (int i = 1; i <= ShipSlots; ++i)
        if (ObjectTable[i].Class != 0) {
            const int side = ShipClassTable[ObjectTable[i].Class].Side;
            ASSERT_TRUE(side >= 1 && side <= 8) << "class " << int(ObjectTable[i].Class);
            kills[side] += ObjectTable[i].Kills;
            flies[side] = true;
        }
    int sides = 0;
    for (int side = 1; side <= 8; ++side)
        if (flies[side]) {
            ++sides;
            EXPECT_GE(kills[side], 5) << "side " << side;
        }
    EXPECT_GE(sides, 4);

    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, StateHash());
    std::ifstream in(Fixtures + "fleet.hash");
    std::string want;
    in >> want;
    EXPECT_EQ(hash, want);
}

} // namespace
