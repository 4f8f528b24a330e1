/*
 * Checks picture drawing on the four-plane screen by working out the expected colour of each pixel
 * from the source picture. Picture builds a linear picture, Planar converts it to the four-block
 * form that the Put functions take, and Source looks up the linear original for comparison; the
 * scaled functions take the linear form directly. Both forms start with a width and a height byte,
 * but the planar width counts columns of four pixels. Clip limits are global, inclusive and,
 * horizontally, in those same columns. Tests that loop over cases wipe the screen or call SetUp
 * again, so that one case leaves nothing for the next.
 */
#include "graphics/bitmaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "screen.h"

namespace {

// A linear picture whose every pixel is non-zero and tells where it came from.
std::vector<std::uint8_t> Picture(int w, int h, int zeroEvery = 0) {
    // The size is held in single bytes, so neither side may exceed 255.
    std::vector<std::uint8_t> b(2 + static_cast<std::size_t>(w * h));
    b[0] = static_cast<std::uint8_t>(w);
    b[1] = static_cast<std::uint8_t>(h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int n = j * w + i;
            // Colours run from 1 to 250, so a drawn pixel differs from an empty screen. With
            // zeroEvery, pixels are counted along the rows: width 12 and every third gives upright
            // stripes, width 24 and every fifth shifts the zeros from row to row.
            b[2 + n] = (zeroEvery != 0 && n % zeroEvery == 0)
                           ? 0
                           : static_cast<std::uint8_t>(1 + (i * 7 + j * 13) % 250);
        }
    return b;
}

// Works only on the linear form, because it uses the width byte as the row length in pixels.
std::uint8_t Source(const std::vector<std::uint8_t>& b, int i, int j) {
    return b[2 + j * b[0] + i];
}

// Both forms take the same number of bytes, so the result can have the input's size. The width
// must be a multiple of 4, or the conversion returns 1 and the expectation here fails.
std::vector<std::uint8_t> Planar(const std::vector<std::uint8_t>& linear) {
    std::vector<std::uint8_t> p(linear.size());
    EXPECT_EQ(LinearToPlanar(linear.data(), p.data()), 0);
    return p;
}

} // namespace

using Bitmaps = Mode1;

TEST_F(Bitmaps, LinearToPlanarSplitsThePlanes) {
    const auto linear = Picture(12, 9);
    const auto planar = Planar(linear);
    EXPECT_EQ(planar[0], 3);
    EXPECT_EQ(planar[1], 9);
    // Block p holds pixels p, p + 4, p + 8 and so on of each row, and is 3 * 9 = 27 bytes long.
    // For p = 1, j = 2, c = 1 the byte at 2 + 27 + 6 + 1 = 36 is pixel (5, 2).
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 9; ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(planar[2 + p * 27 + j * 3 + c], Source(linear, 4 * c + p, j));

    // Ten pixels do not divide into columns of four. The fill value shows that a refused
    // conversion writes nothing at all.
    const auto odd = Picture(10, 3);
    std::vector<std::uint8_t> untouched(odd.size(), 0xAA);
    EXPECT_EQ(LinearToPlanar(odd.data(), untouched.data()), 1);
    for (auto b : untouched) EXPECT_EQ(b, 0xAA);
}

TEST_F(Bitmaps, PlanarBlocksLandOnTheirPlanes) {
    const auto linear = Picture(8, 2);
    const auto planar = Planar(linear);
    PutPlanar(3, 0, 0, planar.data());
    // Block 0 in plane 3 of column 0, blocks 1..3 in planes 0..2 of column 1.
    EXPECT_EQ(machine::Vga.Planes[3][0], Source(linear, 0, 0));
    EXPECT_EQ(machine::Vga.Planes[0][1], Source(linear, 1, 0));
    EXPECT_EQ(machine::Vga.Planes[2][1], Source(linear, 3, 0));
    // Pixel i goes to plane (3 + i) & 3 at column (3 + i) >> 2, so pixel 4, the second byte of
    // block 0, is in plane 3, column 1.
    EXPECT_EQ(machine::Vga.Planes[3][1], Source(linear, 4, 0));
    for (int x : {0, 1, 2, 3, 5, 150, 317}) {
        SCOPED_TRACE(x);
        SetUp();
        PutPlanar(static_cast<std::int16_t>(x), 11, HiddenPage, planar.data());
        std::set<std::pair<int, int>> expected;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 8; ++i) {
                // At x = 317 pixels 317 to 319 are on row 11 and the remaining five continue at
                // columns 0 to 4 of row 12.
                const int X = x + i;
                // Past the end of a row the picture goes on at the start of the next one.
                expected.insert({X % 320, 11 + j + X / 320});
                EXPECT_EQ(At(X % 320, 11 + j + X / 320, HiddenPage), Source(linear, i, j));
            }
        // Comparing the whole set of lit pixels also catches stray ones outside the picture. It
        // works because the picture has no zero pixel.
        EXPECT_EQ(Lit(HiddenPage, 320, 241), expected);
    }
}

TEST_F(Bitmaps, GetPlanarReadsBackWhatPutPlanarDrew) {
    const auto planar = Planar(Picture(16, 5));
    for (int x : {0, 2, 7}) {
        SCOPED_TRACE(x);
        PutPlanar(static_cast<std::int16_t>(x), 30, FreeVideoOffset, planar.data());
        std::vector<std::uint8_t> back(planar.size());
        // The width argument is in columns, 4 for 16 pixels. The buffer starts out zeroed, so
        // equality also proves that the two size bytes are written.
        GetPlanar(static_cast<std::int16_t>(x), 30, 4, 5, FreeVideoOffset, back.data());
        EXPECT_EQ(back, planar);
    }
}

TEST_F(Bitmaps, MaskedDrawingSkipsColourZero) {
    const auto linear = Picture(12, 6, 3);
    const auto planar = Planar(linear);
    FillRect(0, 0, 320, 240, 0, 99);
    PutMaskedPlanar(41, 20, 0, planar.data());
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 12; ++i) {
            const std::uint8_t s = Source(linear, i, j);
            EXPECT_EQ(At(41 + i, 20 + j), s == 0 ? 99 : s);
        }
    // The picture covers x = 41 to 52; the pixels on either side share byte columns with it and
    // must keep the background.
    EXPECT_EQ(At(40, 20), 99);
    EXPECT_EQ(At(53, 20), 99);
}

// For a picture sticking out on one side at most in each direction, the clipped forms draw
// exactly the picture's pixels within the clip's byte columns and rows.
TEST_F(Bitmaps, ClippingIsExactToTheByteColumn) {
    const auto linear = Picture(24, 10, 5);
    const auto planar = Planar(linear);
    SetClipRect(10, 50, 40, 120); // pixels 40 .. 163, rows 50 .. 120
    // The positions straddle each edge. At x = 16 the last pixel is 39, just outside; at 20 one
    // column shows; at 163 one pixel shows; at 164 nothing does. Likewise y = 41 leaves only row
    // 50, and y = 121 leaves none.
    const int xs[] = {16, 20, 21, 23, 27, 38, 40, 41, 100, 142, 143, 150, 161, 163, 164};
    const int ys[] = {40, 41, 45, 49, 50, 60, 111, 112, 115, 120, 121};
    for (int masked = 0; masked < 2; ++masked)
        for (int x : xs)
            for (int y : ys) {
                // With x = 142 the first column is 35 and the unshifted blocks end exactly at
                // column 40, yet the blocks that wrap reach column 41. Of the positions listed,
                // 142 and 143 are skipped for this.
                const bool exactFit = (x >> 2) + 6 - 1 == 40 && (x & 3) != 0;
                if (exactFit) continue; // touches the right edge with a wrapped block: not one-sided
                SCOPED_TRACE(::testing::Message() << x << "," << y << (masked ? " masked" : ""));
                FillRect(0, 0, 320, 240, 0, 0);
                const std::uint8_t result =
                    masked ? PutMaskedPlanarClipXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                                   0, planar.data())
                           : PutPlanarClipXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                                             planar.data());
                bool any = false;
                for (int Y = 0; Y < 240; ++Y)
                    for (int X = 0; X < 320; ++X) {
                        const int i = X - x, j = Y - y;
                        const bool inPicture = i >= 0 && i < 24 && j >= 0 && j < 10;
                        const bool inClip = (X >> 2) >= 10 && (X >> 2) <= 40 && Y >= 50 && Y <= 120;
                        // The screen was cleared to 0, so a skipped zero pixel and a drawn one
                        // look alike and a single expectation serves both forms.
                        const std::uint8_t want = inPicture && inClip ? Source(linear, i, j) : 0;
                        ASSERT_EQ(At(X, Y), want) << X << "," << Y;
                        any = any || (inPicture && inClip);
                    }
                // The result is 0 when some part of the picture lies inside the clip and 1 when
                // none does. It depends on position alone, not on whether the visible pixels have
                // colour zero.
                EXPECT_EQ(result, any ? 0 : 1);
            }
}

TEST_F(Bitmaps, RowClippingAtTheBottomEdge) {
    const auto planar = Planar(Picture(8, 10));
    SetClipRect(0, 20, 80, 100);
    struct Case {
        int Y, Result, FirstRow, LastRow; // rows drawn, inclusive
    };
    // Both limits are inclusive. A last row of -1 makes the range empty for cases where nothing is
    // drawn.
    const Case cases[] = {
        {91, 0, 91, 100},                    // bottom row on ClipBottom: whole
        {90, 0, 90, 99},                     // one above: its H rows, nothing below
        {92, 0, 92, 100},                    // one below: loses one row
        {100, 0, 100, 100}, {101, 1, 0, -1}, // starts below
        {15, 0, 20, 24},                     // cut at the top
        {10, 1, 0, -1},                      // wholly above
        {11, 0, 20, 20},
    };
    for (int clipY = 0; clipY < 2; ++clipY)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.Y << (clipY ? " ClipY" : " ClipXY"));
            FillRect(0, 0, 320, 240, 0, 0);
            const std::uint8_t r =
                clipY ? PutMaskedPlanarClipY(40, static_cast<std::int16_t>(c.Y), 0, planar.data())
                      : PutMaskedPlanarClipXY(40, static_cast<std::int16_t>(c.Y), 0, planar.data());
            EXPECT_EQ(r, c.Result);
            // One column inside the picture is enough to show which rows were drawn, since none of
            // its pixels is zero.
            for (int Y = 0; Y < 240; ++Y) EXPECT_EQ(At(42, Y) != 0, Y >= c.FirstRow && Y <= c.LastRow) << Y;
        }
}

TEST_F(Bitmaps, LeftClipSkipsWholeColumnsPerBlock) {
    const auto linear = Picture(56, 2); // 14 columns
    const auto planar = Planar(linear);
    SetClipRect(0, 0, 80, 240);
    // At x = -8 every block shows its columns 2..13 at byte columns 0..11.
    EXPECT_EQ(PutMaskedPlanarClipXY(-8, 0, 0, planar.data()), 0);
    // Screen pixel X shows picture pixel X + 8, so the 56-pixel row ends at X = 47.
    for (int X = 0; X < 320; ++X) EXPECT_EQ(At(X, 0), X < 48 ? Source(linear, X + 8, 0) : 0) << X;
    // At x = -7 block 3 wraps: it shows columns 1..13, the others 2..13, all from byte column 0.
    FillRect(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(PutMaskedPlanarClipXY(-7, 0, 0, planar.data()), 0);
    // Since -7 & 3 is 1, blocks 0 to 2 go to planes 1 to 3. For c = 0 and p = 0 this is picture
    // pixel 8, at X = 1.
    for (int c = 0; c < 12; ++c)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(machine::Vga.Planes[(1 + p) & 3][c], Source(linear, 4 * (c + 2) + p, 0));
    // Block 3 lands in plane 0 one column further right, so one more of its columns is visible:
    // its last pixel, 55, falls on X = 48, column 12.
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(machine::Vga.Planes[0][c], Source(linear, 4 * (c + 1) + 3, 0)) << c;
    // Column 12 of plane 1 is X = 49, one past the picture's last pixel.
    EXPECT_EQ(machine::Vga.Planes[1][12], 0);
    // Wholly left or right of the clip.
    EXPECT_EQ(PutPlanarClipXY(-56, 0, 0, planar.data()), 1);
    SetClipRect(0, 0, 70, 240);
    // Pixel 284 is in column 71, one past the limit, while 280 is in column 70 and still drawn.
    EXPECT_EQ(PutPlanarClipXY(284, 0, 0, planar.data()), 1);
    EXPECT_EQ(PutPlanarClipXY(280, 0, 0, planar.data()), 0);
}

TEST_F(Bitmaps, TopAndBottomBothOutIsCutAtTheTopOnly) {
    const auto planar = Planar(Picture(4, 30));
    SetClipRect(0, 10, 80, 20);
    PutPlanarClipXY(0, 5, 0, planar.data());
    // The picture covers rows 5 to 34. Rows 5 to 9 are cut, but rows 21 to 34 are drawn although
    // the clip ends at 20.
    for (int Y = 0; Y < 40; ++Y) EXPECT_EQ(At(0, Y) != 0, Y >= 10 && Y < 35) << Y;
}

TEST_F(Bitmaps, ClipYIgnoresX) {
    const auto planar = Planar(Picture(12, 3));
    SetClipRect(10, 0, 20, 240); // columns are no business of ClipY
    EXPECT_EQ(PutMaskedPlanarClipY(316, 5, 0, planar.data()), 0);
    EXPECT_NE(At(316, 5), 0);
    // The row starts at 316, so its pixels 4 to 11 continue at columns 0 to 7 of the row below.
    EXPECT_NE(At(7, 6), 0); // past the row's end, on into the next row
    EXPECT_EQ(At(8, 6), 0);
}

TEST_F(Bitmaps, ScaledPixelsComeFromTheFloorOfTheRatio) {
    struct Case {
        int W, H, DW, DH;
    };
    // Covers equal size, enlarging, shrinking and the extremes of one-pixel and 255-pixel sides.
    // For a width going from 20 to 7, target pixel 3 shows source pixel 3 * 20 / 7 = 8.
    const Case cases[] = {{20, 12, 20, 12}, {20, 12, 40, 24}, {20, 12, 7, 5}, {9, 13, 31, 17},
                          {80, 80, 23, 23}, {3, 2, 255, 199}, {255, 1, 2, 2}, {1, 1, 64, 3}};
    for (int masked = 0; masked < 2; ++masked)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " -> " << c.DW << "x" << c.DH);
            SetUp();
            const auto linear = Picture(c.W, c.H);
            const int x = 13, y = 21;
            if (masked)
                DrawScaledMasked(x, y, static_cast<std::int16_t>(c.DW), static_cast<std::int16_t>(c.DH), 0,
                                 linear.data());
            else
                DrawScaled(x, y, static_cast<std::int16_t>(c.DW), static_cast<std::int16_t>(c.DH), 0,
                           linear.data());
            for (int Y = 0; Y < 240; ++Y)
                for (int X = 0; X < 320; ++X) {
                    const int i = X - x, j = Y - y;
                    const bool in = i >= 0 && i < c.DW && j >= 0 && j < c.DH;
                    ASSERT_EQ(At(X, Y), in ? Source(linear, i * c.W / c.DW, j * c.H / c.DH) : 0)
                        << X << "," << Y;
                }
        }
}

TEST_F(Bitmaps, ScaledClippingKeepsThePictureInPlace) {
    const auto linear = Picture(37, 29);
    // The right limit is pixel 60 * 4 = 240 itself for scaled drawing, whereas the planar forms
    // fill their last column to its fourth pixel.
    SetClipRect(5, 30, 60, 150); // pixels 20 .. 240 inclusive, rows 30 .. 150
    const int positions[][4] = {{-40, -20, 100, 90}, {200, 120, 90, 70}, {0, 0, 330, 250},
                                {21, 31, 2, 2},      {239, 149, 50, 50}, {-80, 100, 101, 3}};
    for (const auto& pos : positions) {
        const int x = pos[0], y = pos[1], dw = pos[2], dh = pos[3];
        SCOPED_TRACE(::testing::Message() << x << "," << y << " " << dw << "x" << dh);
        FillRect(0, 0, 320, 240, 0, 0);
        DrawScaled(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(dw),
                   static_cast<std::int16_t>(dh), 0, linear.data());
        for (int Y = 0; Y < 240; ++Y)
            for (int X = 0; X < 320; ++X) {
                // Offsets count from the picture's unclipped corner, so cutting its left side must
                // not shift the rest. At x = -40 and width 100, screen pixel 20 is offset 60 and
                // shows source column 60 * 37 / 100 = 22.
                const int i = X - x, j = Y - y;
                const bool in =
                    i >= 0 && i < dw && j >= 0 && j < dh && X >= 20 && X <= 240 && Y >= 30 && Y <= 150;
                ASSERT_EQ(At(X, Y), in ? Source(linear, i * 37 / dw, j * 29 / dh) : 0) << X << "," << Y;
            }
    }
}

// A target width or height of one, zero or less is refused in both forms, even if the other side
// is large.
TEST_F(Bitmaps, ScalingToLessThanTwoDrawsNothing) {
    const auto linear = Picture(10, 10);
    DrawScaled(5, 5, 1, 40, 0, linear.data());
    DrawScaled(5, 5, 40, 1, 0, linear.data());
    DrawScaledMasked(5, 5, 0, 0, 0, linear.data());
    DrawScaled(5, 5, -30, 40, 0, linear.data());
    EXPECT_EQ(NonZeroBytes(), 0);
}

TEST_F(Bitmaps, MaskedScalingLeavesZeroPixelsAlone) {
    const auto linear = Picture(16, 16, 4);
    FillRect(0, 0, 320, 240, 0, 77);
    DrawScaledMasked(30, 40, 48, 32, 0, linear.data());
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 48; ++i) {
            // Each source pixel becomes a block 3 wide and 2 high, so the zero columns 0, 4, 8 and
            // 12 leave background stripes three pixels wide.
            const std::uint8_t s = Source(linear, i * 16 / 48, j * 16 / 32);
            ASSERT_EQ(At(30 + i, 40 + j), s == 0 ? 77 : s) << i << "," << j;
        }
}

// The drawing-and-reading-back of a turned ship frame leaves the buffer, all four planes and
// the card's plane registers just as the stretch followed by the read-back does: at the
// picture's own size (the short way), scaled down, clipped, and across the end of the window.
TEST_F(Bitmaps, DrawScaledAndReadBackIsTheStretchThenTheReadBack) {
    struct Case {
        int W, H, DW, DH;
        std::uint16_t Page;
        int ClipRight, ClipBottom;
    };
    // The 18-pixel case reads back only 18 / 4 = 4 columns, fewer pixels than were drawn. From
    // offset 63000, rows from 32 on start past 65535, since 32 * 80 = 2560 and only 2536 bytes
    // remain.
    const Case cases[] = {{56, 56, 56, 56, 58000, 79, 199}, {56, 56, 28, 28, 58000, 79, 199},
                          {56, 56, 18, 18, 58000, 79, 199}, {56, 56, 56, 56, 58000, 10, 30},
                          {56, 56, 56, 56, 63000, 79, 199}, {12, 8, 12, 8, 0, 79, 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " -> " << c.DW << " at " << c.Page);
        SetUp();
        SetClipRect(0, 0, static_cast<std::int16_t>(c.ClipRight), static_cast<std::int16_t>(c.ClipBottom));
        auto expected = Picture(c.W, c.H, 5);
        for (auto& plane : machine::Vga.Planes)
            for (std::size_t i = 0; i < sizeof plane; ++i) plane[i] = static_cast<std::uint8_t>(i * 31 + 7);
        DrawScaled(0, 0, static_cast<std::int16_t>(c.DW), static_cast<std::int16_t>(c.DH), c.Page, expected.data());
        // The buffer is source and then destination, so the stretch has to finish before it is
        // overwritten with the planar result. Whatever lies beyond a smaller result keeps its old
        // bytes and is compared too.
        GetPlanar(0, 0, static_cast<std::uint8_t>(c.DW / 4), static_cast<std::uint8_t>(c.DH), c.Page,
                  expected.data());
        static machine::VideoCard card; // a whole card: too big for the stack
        card = machine::Vga;

        auto got = Picture(c.W, c.H, 5);
        for (auto& plane : machine::Vga.Planes)
            for (std::size_t i = 0; i < sizeof plane; ++i) plane[i] = static_cast<std::uint8_t>(i * 31 + 7);
        // Resets the registers that the first run left behind. Otherwise they would already match
        // the saved card, and a call that never set them would pass.
        machine::Vga.MapMask = 0x0F;
        machine::Vga.ReadMap = 0;
        DrawScaledAndReadBack(static_cast<std::int16_t>(c.DW), static_cast<std::int16_t>(c.DH), c.Page, got.data());
        EXPECT_EQ(got, expected);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(0, std::memcmp(card.Planes[p], machine::Vga.Planes[p], sizeof card.Planes[p])) << "plane " << p;
        EXPECT_EQ(machine::Vga.MapMask, card.MapMask);
        EXPECT_EQ(machine::Vga.ReadMap, card.ReadMap);
    }
}
