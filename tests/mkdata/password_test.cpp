// The run-time generator and the level passwords scrambled with it.
#include <gtest/gtest.h>

#include "battle/setup/password.h"
#include "machine/runtime/random.h"

// Checks the seeded generator and the level passwords descrambled through it, which share
// machine::RandSeed. The first two tests set the seed before relying on it.
TEST(Random, DrawsTakeTheTopOfTheProduct) {
    machine::RandSeed = 0;
    EXPECT_EQ(machine::Random(1000), 0); // seed 1: 1 x 1000 div 2^32
    EXPECT_EQ(machine::RandSeed, 1u);
    // The seed has moved on to 1 x 134775813 + 1 = 134775814, so this draw is 134775814000 div
    // 2^32 = 31.
    EXPECT_EQ(machine::Random(1000), std::uint16_t((std::uint64_t(134775814u) * 1000) >> 32));
    EXPECT_EQ(machine::Random(0), 0);
    for (std::uint16_t n : {1, 2, 7, 58, 360, 1280, 32000, 65535})
        for (int i = 0; i < 200; ++i) EXPECT_LT(machine::Random(n), n);
}

TEST(LevelPasswords, DescrambleToTheCampaignsPasswords) {
    const char* expected[3] = {"FIRST LIGHT", "IRON TIDE", "DARK HARBOR"};
    for (int i = 1; i <= 3; ++i) {
        machine::RandSeed = 12345;
        EXPECT_EQ(DescramblePassword(LevelPasswords[i]), expected[i - 1]);
        EXPECT_NE(machine::RandSeed, 12345u) << "descrambling leaves the seed changed";
        EXPECT_LE(LevelPasswords[i][0], 11);
    }
}

TEST(LevelPasswords, ABadLengthByteNeverReadsPastTheEntry) {
    PasswordEntry entry = LevelPasswords[1];
    // A length of 200 must be cut to the 11 characters of the text.
    entry[0] = 200;
    EXPECT_EQ(DescramblePassword(entry), "FIRST LIGHT");
    entry[0] = 0;
    EXPECT_EQ(DescramblePassword(entry), "");
}
