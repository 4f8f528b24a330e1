// Inputs the fuzzers found (fuzz/corpus/<target>/crash-*), kept so the faults stay fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/record/demofile.h"
#include "battle/setup/levelfile.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"

namespace {

std::vector<std::uint8_t> Reproducer(const std::string& target, const std::string& name) {
    const std::string path = std::string(DRELL_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "missing " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Level 1 of the game's own level file with the player's start x changed: to 2147483647, a
// valid 32-bit number whose sum with the target's x overflowed the camera's centre; and to
// 50000000, where the camera's first jump overflowed the star field's motion. A level the
// battle cannot lay out is a bad level, reported to the player.
TEST(FuzzRegressions, LevelsWithStartsBeyondTheFieldAreRefused) {
    for (const char* name : {"crash-far-start", "crash-far-apart"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> input = Reproducer("levelfile", name);
        ASSERT_EQ(input.size(), 1u + LevelRecordBytes); // the fuzz input's first byte is the level
        std::vector<std::uint8_t> bytes(input.begin() + 1, input.end());
        const std::string path = ::testing::TempDir() + "fuzz_regression_level.dat";
        auto write = [&] {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), LevelRecordBytes);
        };
        write();
        LevelRecord refused;
        refused.StartX[1] = 12345;
        EXPECT_NE(ReadLevel(path, 1, refused), "");
        EXPECT_EQ(refused.StartX[1], 12345) << "a refused level leaves the record alone";

        // The record as it stands, apart from the one far start, is a good level.
        bytes[538] = 0x58, bytes[539] = 0x1B, bytes[540] = 0, bytes[541] = 0; // x := 7000
        write();
        LevelRecord record;
        EXPECT_EQ(ReadLevel(path, 1, record), "");
        EXPECT_EQ(record.StartX[1], 7000);
        std::remove(path.c_str());
    }
}

// The start of the melee demo with one field changed: object 1's X by one flipped bit (7700
// became 2.6e42), overflowing the first frame's camera; and the camera's X set to 485301324,
// overflowing the star field's motion. And two starts the fuzzer made: a flying projectile at
// x = -6.9e274, which overflowed its drawing, and homeworld 8 (not in the battle, but the
// asteroid orbits it) at y = 4e32. The snapshot reader checked every index but no real and no
// camera. Demo files come from outside (their checksum is no guard), so a start that no
// battle can be in must be refused.
TEST(FuzzRegressions, SnapshotsWithPositionsBeyondTheFieldAreRefused) {
    const std::vector<std::uint8_t> good = Reproducer("battle_snapshot", "melee-start");
    for (const char* name : {"crash-huge-x", "crash-far-camera", "crash-projectile-x", "crash-homeworld-y"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bad = Reproducer("battle_snapshot", name);
        std::string error;
        ASSERT_TRUE(LoadBattleSnapshot(good, error)) << error;
        EXPECT_EQ(ObjectTable[1].X, 7700.0);
        EXPECT_EQ(BattleState.CameraX, 7244);

        error.clear();
        EXPECT_FALSE(LoadBattleSnapshot(bad, error));
        EXPECT_NE(error, "");
        EXPECT_EQ(ObjectTable[1].X, 7700.0) << "a refused snapshot leaves the battle as it was";
        EXPECT_EQ(BattleState.CameraX, 7244);
    }
}
