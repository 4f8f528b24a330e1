/*
 * Checks how a ship's picture is turned into numbered frames, kept by class and frame, and copied
 * into a work buffer. Frames are turned first and then read back through StoredShipFrame, and the
 * trig tables are built before a test's first turn. Expected pixels come from the source picture;
 * angles and loading percentages are checked against plain numbers.
 */
#include <gtest/gtest.h>

#include "battle/shipimages.h"
#include "battle/sprites.h"
#include "battle/state.h"
#include "graphics/images.h"
#include "setup_fixture.h"

TEST(ShipImages, FramesTurnByThreePointSixDegreesFromNinety) {
    EXPECT_EQ(FrameAngle(0), 90);
    EXPECT_EQ(FrameAngle(75), 360);
    EXPECT_EQ(FrameAngle(76), 4); // round(363.6) - 360
    EXPECT_EQ(FrameAngle(99), 86);
    // Headings round down to a frame: 3 / 3.6 is 0.83, so frame 0, and 359 / 3.6 is 99.7, so frame
    // 99.
    EXPECT_EQ(FrameForHeading(0), 0);
    EXPECT_EQ(FrameForHeading(3), 0);
    EXPECT_EQ(FrameForHeading(4), 1);
    EXPECT_EQ(FrameForHeading(270), 75);
    EXPECT_EQ(FrameForHeading(359), 99);
}

// Frame 75 (360 degrees) is the picture itself around its centre; frame 0 (90 degrees) is
// the picture turned a quarter: each pixel of the 56 x 56 frame comes from the 80 x 80
// picture at a fixed offset from pixel (40, 40).
TEST(ShipImages, FramesZeroAndSeventyFiveSampleThePictureExactly) {
    BuildTrigTables();
    for (int c : {1, 6, 9}) {
        const std::uint8_t* picture = ShipPictures[c];
        auto source = [&](int col, int row) { return picture[2 + row * 80 + col]; };
        TurnShipFrame(c, 75);
        // f75 is still read after frame 0 is turned, so a later turn of the same class must leave
        // this frame in place.
        const std::uint8_t* f75 = StoredShipFrame(c, 75);
        ASSERT_EQ(f75[0], 56);
        ASSERT_EQ(f75[1], 56);
        TurnShipFrame(c, 0);
        const std::uint8_t* f0 = StoredShipFrame(c, 0);
        int lit = 0;
        for (int r = 0; r < 56; ++r)
            for (int j = 0; j < 56; ++j) {
                ASSERT_EQ(f75[2 + r * 56 + j], source(40 + j - 27, 40 + r - 28)) << c << " " << j << "," << r;
                ASSERT_EQ(f0[2 + r * 56 + j], source(40 + r - 28, 40 + 27 - j)) << c << " " << j << "," << r;
                lit += f0[2 + r * 56 + j] != 0;
            }
        // Blank frames would match a blank picture pixel for pixel; the count proves that there
        // was something to compare.
        EXPECT_GT(lit, 100) << "class " << c << " should show a ship";
    }
}

TEST(ShipImages, LoadingLineCountsOverAllClassesToMake) {
    struct Case {
        int k, f, n, percent;
    };
    const Case cases[] = {{1, 0, 1, 0},  {1, 99, 1, 99}, {1, 0, 2, 0},   {1, 99, 2, 49},
                          {2, 0, 2, 50}, {2, 99, 2, 99}, {3, 50, 3, 83}, {1, 10, 0, 10}};
    // Finished frames over frames to make, rounded down: class 2 at frame 99 of 2 classes gives
    // (100 + 99) / 2 = 99. With n at 0 the result is as for one class.
    for (const Case& c : cases)
        EXPECT_EQ(LoadingPercent(c.k, c.f, c.n), c.percent) << c.k << " " << c.f << " " << c.n;
}

TEST(ShipImages, FetchBringsTheStoredFrameIntoTheWorkBuffer) {
    BuildTrigTables();
    TurnShipFrame(3, 40);
    // After this turn frame 40 is no longer the latest, so the fetch has to go by number.
    TurnShipFrame(3, 41);
    FetchShipFrame(3, 40);
    const std::uint8_t* stored = StoredShipFrame(3, 40);
    const std::uint8_t* work = ShipWorkBuffer(80);
    for (int i = 0; i < ShipFrameBytes; ++i) ASSERT_EQ(work[i], stored[i]) << i;
    // Frame 99 ends inside the class's block.
    TurnShipFrame(3, 99);
    EXPECT_EQ(StoredShipFrame(3, 99)[0], 56);
}
