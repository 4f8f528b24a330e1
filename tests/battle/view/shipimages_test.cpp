#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "battle/state/state.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/images.h"
#include "services/xms.h"
#include "setup_fixture.h"

namespace {

// The store read straight through the driver, at offsets worked out here rather than by the
// code under test: `length` bytes at `offset` of class c's block.
std::vector<std::uint8_t> ReadBlock(int c, std::uint32_t offset, std::uint32_t length) {
    std::vector<std::uint8_t> out(length, 0xEE);
    XmsMoveRecord r;
    r.Length = length;
    r.SourceHandle = ShipImageBlocks[c];
    r.SourceOffset = offset;
    r.DestHandle = 0;
    r.DestAddress = out.data();
    EXPECT_EQ(XmsMove(r), 1) << "class " << c << " offset " << offset;
    return out;
}

std::vector<std::uint8_t> ReadFrame(int c, int f) {
    return ReadBlock(c, static_cast<std::uint32_t>(f) * 3138, 3138);
}

// The turned frame as it stands in the work buffer (sprite 81).
std::vector<std::uint8_t> WorkBuffer() {
    const std::uint8_t* w = ShipWorkBuffer(80);
    return std::vector<std::uint8_t>(w, w + 3138);
}

class ShipImageStore : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildTrigTables();
        HoldShipImageBlocks();
    }
};

} // namespace

TEST(ShipImages, FramesTurnByThreePointSixDegreesFromNinety) {
    EXPECT_EQ(FrameAngle(0), 90);
    EXPECT_EQ(FrameAngle(75), 360);
    EXPECT_EQ(FrameAngle(76), 4); // round(363.6) - 360
    EXPECT_EQ(FrameAngle(99), 86);
    EXPECT_EQ(FrameForHeading(0), 0);
    EXPECT_EQ(FrameForHeading(3), 0);
    EXPECT_EQ(FrameForHeading(4), 1);
    EXPECT_EQ(FrameForHeading(270), 75);
    EXPECT_EQ(FrameForHeading(359), 99);
}

// Frame 75 (360 degrees) is the picture itself around its centre; frame 0 (90 degrees) is
// the picture turned a quarter: each pixel of the 56 x 56 frame comes from the 80 x 80
// picture at a fixed offset from pixel (40, 40).
TEST_F(ShipImageStore, FramesZeroAndSeventyFiveSampleThePictureExactly) {
    for (int c : {1, 6, 9}) {
        const std::uint8_t* picture = ShipPictures[c];
        auto source = [&](int col, int row) { return picture[2 + row * 80 + col]; };
        TurnShipFrame(c, 75);
        TurnShipFrame(c, 0);
        const std::vector<std::uint8_t> f75 = ReadFrame(c, 75);
        const std::vector<std::uint8_t> f0 = ReadFrame(c, 0);
        ASSERT_EQ(f75[0], 56);
        ASSERT_EQ(f75[1], 56);
        int lit = 0;
        for (int r = 0; r < 56; ++r)
            for (int j = 0; j < 56; ++j) {
                ASSERT_EQ(f75[2 + r * 56 + j], source(40 + j - 27, 40 + r - 28)) << c << " " << j << "," << r;
                ASSERT_EQ(f0[2 + r * 56 + j], source(40 + r - 28, 40 + 27 - j)) << c << " " << j << "," << r;
                lit += f0[2 + r * 56 + j] != 0;
            }
        EXPECT_GT(lit, 100) << "class " << c << " should show a ship";
    }
}

TEST(ShipImages, LoadingLineCountsOverAllClassesToMake) {
    struct Case {
        int k, f, n, percent;
    };
    const Case cases[] = {{1, 0, 1, 0},  {1, 99, 1, 99}, {1, 0, 2, 0},   {1, 99, 2, 49},
                          {2, 0, 2, 50}, {2, 99, 2, 99}, {3, 50, 3, 83}, {1, 10, 0, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(LoadingPercent(c.k, c.f, c.n), c.percent) << c.k << " " << c.f << " " << c.n;
}

// Each turned frame lands in its own class's block at f x 3138, and frames of different
// classes and neighbouring frames of one class leave each other alone.
TEST_F(ShipImageStore, TurnedFramesLandInTheirClassesBlocks) {
    struct Case {
        int c, f;
    };
    const Case cases[] = {{2, 0}, {2, 1}, {7, 1}, {7, 50}, {4, 98}, {4, 99}, {9, 99}};
    std::vector<std::vector<std::uint8_t>> turned;
    for (const Case& k : cases) {
        TurnShipFrame(k.c, k.f);
        turned.push_back(WorkBuffer());
        EXPECT_EQ(ReadFrame(k.c, k.f), turned.back()) << "class " << k.c << " frame " << k.f;
    }
    // Read again after all were turned: nothing later overwrote an earlier one.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ReadFrame(cases[i].c, cases[i].f), turned[i]) << "class " << cases[i].c << " frame " << cases[i].f;
    // The same frame of two classes differs, so the check above could tell them apart.
    EXPECT_NE(turned[1], turned[2]);
    // Frame 99 ends at byte 313,799; the rest of the 314,368-byte block is never written.
    for (int c : {4, 9}) {
        const std::vector<std::uint8_t> tail = ReadBlock(c, 313800, 314368 - 313800);
        EXPECT_EQ(std::count(tail.begin(), tail.end(), 0), static_cast<long>(tail.size())) << c;
    }
}

// Drawing takes the frame from the block, whatever put it there.
TEST_F(ShipImageStore, FetchMovesTheBlocksFrameIntoTheWorkBuffer) {
    TurnShipFrame(3, 40);
    const std::vector<std::uint8_t> frame40 = WorkBuffer();
    TurnShipFrame(3, 41);
    ASSERT_NE(WorkBuffer(), frame40);
    FetchShipFrame(3, 40);
    EXPECT_EQ(WorkBuffer(), frame40);

    std::vector<std::uint8_t> marked(3138);
    for (std::size_t i = 0; i < marked.size(); ++i) marked[i] = static_cast<std::uint8_t>(i * 7 + 1);
    XmsMoveRecord r;
    r.Length = 3138;
    r.SourceHandle = 0;
    r.SourceAddress = marked.data();
    r.DestHandle = ShipImageBlocks[5];
    r.DestOffset = 62 * 3138;
    ASSERT_EQ(XmsMove(r), 1);
    FetchShipFrame(5, 62);
    EXPECT_EQ(WorkBuffer(), marked);
    TurnShipFrame(5, 62); // put the real frame back for whoever draws class 5 next
}
