// The pictures compiled into the game: sizes, roles and the shapes the battle and the intro
// rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/images.h"

namespace {

struct Size {
    int W, H;
};

// Sprite sizes by number (0 x 0: no picture).
const Size SpriteSizes[57] = {
    {0, 0},     {8, 5},   {4, 3},     {4, 1},     {8, 5},   {4, 3},   {4, 1},     {8, 5},     {4, 3},
    {4, 1},     {8, 5},   {4, 3},     {4, 1},     {32, 23}, {0, 0},   {0, 0},     {108, 108}, {56, 54},
    {28, 27},   {12, 12}, {108, 108}, {56, 54},   {28, 27}, {12, 12}, {28, 27},   {12, 12},   {12, 9},
    {0, 0},     {0, 0},   {8, 3},     {104, 103}, {52, 51}, {28, 25}, {104, 103}, {52, 51},   {28, 25},
    {104, 103}, {52, 51}, {28, 24},   {104, 103}, {52, 51}, {28, 25}, {104, 103}, {52, 51},   {28, 25},
    {104, 103}, {52, 51}, {28, 25},   {104, 103}, {52, 51}, {28, 25}, {104, 103}, {52, 50},   {28, 24},
    {32, 31},   {16, 15}, {8, 7}};

// A picture is two header bytes, width and height, followed by its rows at one byte a pixel. In an
// 8 x 5 picture the pixel (3, 2) lies at byte 2 + 2 * 8 + 3 = 21. Nothing checks x and y, so the
// caller keeps them inside the header's size.
int Pixel(const std::uint8_t* bitmap, int x, int y) {
    return bitmap[2 + y * bitmap[0] + x];
}

// Counts the non-zero bytes, 0 being the see-through colour, and divides by the area. The picture
// must exist and have an area above zero.
double FilledShare(const std::uint8_t* bitmap) {
    int filled = 0;
    for (int i = 0; i < bitmap[0] * bitmap[1]; ++i) filled += bitmap[2 + i] != 0;
    return double(filled) / (bitmap[0] * bitmap[1]);
}

TEST(BuiltinSprites, EveryNumberHasItsSizeAndAPlanarWidth) {
    // Starts at 1 because entry 0 of the size table is a placeholder that keeps index and sprite
    // number equal.
    for (int n = 1; n <= 56; ++n) {
        SCOPED_TRACE(n);
        const std::uint8_t* p = BuiltinSprites[n];
        if (SpriteSizes[n].W == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        // Ends the test on a null picture, since the lines below read through the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], SpriteSizes[n].W);
        EXPECT_EQ(p[1], SpriteSizes[n].H);
        EXPECT_EQ(p[0] % 4, 0) << "the start-up conversion to planar form needs whole columns of 4";
        EXPECT_GT(FilledShare(p), 0.0) << "an empty picture";
    }
}

TEST(BuiltinSprites, HomeworldsAreDiscsAndTheStationIsPartlyOpen) {
    for (int h = 1; h <= 8; ++h)
        for (int z = 0; z < 3; ++z) {
            SCOPED_TRACE(testing::Message() << "homeworld " << h << " zoom " << z);
            // Three zoom steps per homeworld from number 30 on: homeworld 1 has 30 to 32, and
            // homeworld 8, the station, has 51 to 53.
            const std::uint8_t* p = BuiltinSprites[3 * h + 27 + z];
            const double share = FilledShare(p);
            if (h < 8) {
                // A disc that touches all four sides of its box fills pi / 4 of it, about 0.785.
                EXPECT_NEAR(share, 0.78, 0.05);
                EXPECT_NE(Pixel(p, p[0] / 2, p[1] / 2), 0);
                EXPECT_EQ(Pixel(p, 0, 0), 0); // corners are space
            } else {
                EXPECT_GT(share, 0.25);
                EXPECT_LT(share, 0.70) << "the station must let the stars through";
            }
        }
    // Lit from one side: the upper left half of a world is brighter (higher ramp index) on
    // average than the lower right, within the same ramp.
    const std::uint8_t* earth = BuiltinSprites[30];
    // Totals are compared, not averages. The dividing line x + y = 100 puts 5050 of the box's
    // 10712 pixels on the upper left, so that side does not win by being larger.
    long lit = 0, shade = 0;
    for (int y = 0; y < earth[1]; ++y)
        for (int x = 0; x < earth[0]; ++x) {
            const int c = Pixel(earth, x, y);
            // Colours 65 to 80 are the ramp being measured; other colours are left out. Index 65
            // adds 0 and index 80 adds 15.
            if (c >= 65 && c < 81) (x + y < 100 ? lit : shade) += c - 65;
        }
    EXPECT_GT(lit, shade);
}

TEST(ShipPictures, NineDistinctShipsCentredForTurning) {
    for (int c = 1; c <= 9; ++c) {
        SCOPED_TRACE(c);
        const std::uint8_t* p = ShipPictures[c];
        ASSERT_NE(p, nullptr);
        // The loops below run over a fixed 80 x 80, so a wrong size has to end the test before
        // they read the pixels.
        ASSERT_EQ(p[0], 80);
        ASSERT_EQ(p[1], 80);
        // Turned frames are 56 x 56 about (40, 40): nothing may lie where some heading cuts it off.
        int outside = 0, inside = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool lit = Pixel(p, x, y) != 0;
                // 28 is half of a 56-pixel frame, and a circle of that radius stays inside the
                // frame at any heading. Pixel (60, 60) is 28.3 from the centre and counts as
                // outside, (59, 59) is 26.9 away and counts as inside.
                if (std::hypot(x - 40, y - 40) > 28.0)
                    outside += lit;
                else
                    inside += lit;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 150) << "too small to read at 14 pixels";
        // Facing up: the nose reaches well above the centre.
        int top = 80;
        // Stops at the first row that holds a lit pixel. A blank picture leaves top at 80 and
        // fails the check below.
        for (int y = 0; y < 80 && top == 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (Pixel(p, x, y)) top = y;
        EXPECT_LT(top, 30);
        // Compares with the lower classes, so each pair is met once. Their sizes have already been
        // asserted, which keeps the 6400 pixel reads within both pictures.
        for (int d = 1; d < c; ++d) {
            int differ = 0;
            // Compares filled against empty and ignores the colour, so the same outline repainted
            // does not pass as another ship.
            for (int i = 0; i < 6400; ++i) differ += (p[2 + i] != 0) != (ShipPictures[d][2 + i] != 0);
            EXPECT_GT(differ, 200) << "silhouette too close to class " << d;
        }
    }
}

TEST(IntroPictures, LogosAndBannerHaveTheirSizes) {
    // Counted from 0 while IntroLogos counts from 1, hence the n - 1 below.
    const Size logos[6] = {{148, 36}, {172, 54}, {196, 55}, {200, 35}, {172, 35}, {196, 16}};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IntroLogos[n][0], logos[n - 1].W);
        EXPECT_EQ(IntroLogos[n][1], logos[n - 1].H);
        // Shown over the scroller's turning colours: only the fixed colours 1..32 may be used.
        for (int i = 0; i < logos[n - 1].W * logos[n - 1].H; ++i) EXPECT_LE(IntroLogos[n][2 + i], 32);
    }
    // The two halves side by side make a banner 320 pixels wide.
    for (const std::uint8_t* half : {TitleBannerLeft, TitleBannerRight}) {
        EXPECT_EQ(half[0], 160);
        EXPECT_EQ(half[1], 48);
        EXPECT_GT(FilledShare(half), 0.1);
    }
}

TEST(GameFont, HeaderAdvancesAndColumns) {
    EXPECT_EQ(GameFont[0], 32);
    EXPECT_EQ(GameFont[2], 6);
    EXPECT_EQ(GameFont[3], 0);
    // Indexed by character code minus 32: 'A' is entry 33 and has an advance of 5.
    const int advances[96] = {4, 2, 4, 6, 6, 6, 5, 3, 3, 3, 6, 6, 3, 6, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                              5, 5, 3, 3, 4, 6, 4, 5, 6, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 5, 5, 6, 5, 5,
                              5, 5, 5, 5, 4, 5, 5, 6, 5, 5, 5, 4, 4, 4, 4, 6, 3, 5, 5, 5, 5, 5, 3, 5,
                              5, 2, 2, 5, 2, 6, 5, 5, 5, 5, 4, 6, 3, 5, 5, 6, 5, 5, 5, 4, 2, 3, 5, 4};
    int widthA1 = 0;
    for (int i = 0; i < 96; ++i) {
        const char c = char(32 + i);
        SCOPED_TRACE(c);
        // Four header bytes, then seven bytes a character: six rows and the advance. 'A' starts at
        // 4 + 7 * 33 = 235 and has its advance at 241.
        const std::uint8_t* g = GameFont + 4 + 7 * i;
        EXPECT_EQ(g[6], advances[i]);
        bool column0 = false, any = false;
        for (int r = 0; r < 6; ++r) {
            column0 |= (g[r] & 1) != 0;
            any |= g[r] != 0;
        }
        EXPECT_EQ(column0, c == 'f' || c == 'j' || c == 't');
        EXPECT_EQ(any, c != ' ');
        if (c == 'A' || c == '1') widthA1 += g[6];
    }
    EXPECT_EQ(widthA1, 10);
}

// At six rows a Q whose tail stays inside its ring reads as a 0 ("Q) Quit" in the name
// editor), and a 0 drawn as the O reads as it: the 0 strokes the O's empty inside, the Q's
// tail leaves the rows and columns the O covers.
TEST(GameFont, ZeroOAndQTellApart) {
    const auto glyph = [](char c) { return GameFont + 4 + 7 * (c - 32); };
    const std::uint8_t* o = glyph('O');
    std::uint8_t inside[6] = {}, covered[6] = {};
    std::uint8_t columns = 0, rows = 0;
    for (int r = 0; r < 6; ++r) {
        columns |= o[r];
        if (o[r] != 0) rows |= std::uint8_t(1u << r);
    }
    for (int r = 0; r < 6; ++r) {
        covered[r] = (rows >> r & 1) ? columns : 0;
        if (o[r] == 0) continue;
        const int first = __builtin_ctz(o[r]), last = 31 - __builtin_clz(o[r]);
        for (int c = first + 1; c < last; ++c)
            if (!(o[r] >> c & 1)) inside[r] |= std::uint8_t(1u << c);
    }
    int zeroInside = 0, tailOutside = 0;
    for (int r = 0; r < 6; ++r) {
        zeroInside += __builtin_popcount(glyph('0')[r] & inside[r]);
        tailOutside += __builtin_popcount(glyph('Q')[r] & ~covered[r] & 0xFF);
    }
    EXPECT_GT(zeroInside, 0);
    EXPECT_GT(tailOutside, 0);
    for (const char c : {'0', 'Q'}) EXPECT_EQ(glyph(c)[6], o[6]) << c; // same advance
}

TEST(ScrollerShapes, ThirtyFiveConvexPiecesThatLeaveTheNameOpen) {
    int counts[6] = {};
    // Rasterise the stencil in its own units and look at what it leaves open.
    std::vector<int> covered(640 * 50, 0);
    for (const ScrollerRecord& r : ScrollerShapes) {
        // These bounds also protect the test itself: the count indexes both counts[6] and the five
        // points of a record.
        ASSERT_GE(r.Count, 3);
        ASSERT_LE(r.Count, 5);
        ++counts[r.Count];
        // Points beyond the count must be zero.
        for (int k = r.Count; k < 5; ++k) {
            EXPECT_EQ(r.Points[k][0], 0);
            EXPECT_EQ(r.Points[k][1], 0);
        }
        for (int k = 0; k < r.Count; ++k) {
            EXPECT_GE(r.Points[k][0], 0);
            EXPECT_LE(r.Points[k][0], 640);
            EXPECT_GE(r.Points[k][1], 0);
            EXPECT_LE(r.Points[k][1], 50);
        }
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 640; ++x) {
                // Inside a convex polygon: on the same side of every edge.
                int sign = 0;
                bool in = true;
                // The cross product tells on which side of the edge a to b the cell's centre lies.
                // Comparing signs instead of asking for a positive one lets a piece run either way
                // round. For the edge (0, 0) to (10, 0) and cell (3, 2) it is 10 * 2.5 = 25, so
                // the sign is 1.
                for (int k = 0; k < r.Count && in; ++k) {
                    const auto* a = r.Points[k];
                    // The modulo joins the last point to the first and closes the outline.
                    const auto* b = r.Points[(k + 1) % r.Count];
                    const double cross =
                        double(b[0] - a[0]) * (y + 0.5 - a[1]) - double(b[1] - a[1]) * (x + 0.5 - a[0]);
                    const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
                    // A centre exactly on an edge has sign 0 and counts for neither side.
                    if (s && sign && s != sign) in = false;
                    if (s) sign = s;
                }
                // Counts the pieces over each cell, so overlaps are allowed and any value above 0
                // means covered.
                covered[y * 640 + x] += in;
            }
    }
    EXPECT_EQ(counts[4], 25);
    EXPECT_EQ(counts[3], 8);
    EXPECT_EQ(counts[5], 2);
    // Solid before and after the name, and above and below it.
    for (int y = 0; y < 50; ++y)
        for (int x : {0, 10, 19, 601, 639}) EXPECT_TRUE(covered[y * 640 + x]) << x << "," << y;
    for (int x = 0; x < 640; ++x) EXPECT_TRUE(covered[2 * 640 + x] && covered[47 * 640 + x]) << x;
    // Nine letters, each a run of open columns, with closed columns between them.
    int letters = 0;
    bool inLetter = false;
    // A column is open if one of its 50 cells is uncovered. A letter is counted where a run of
    // open columns begins, so nothing has to be added when the run ends.
    for (int x = 0; x < 640; ++x) {
        bool open = false;
        for (int y = 0; y < 50; ++y) open |= !covered[y * 640 + x];
        if (open && !inLetter) ++letters;
        inLetter = open;
    }
    EXPECT_EQ(letters, 9);
}

} // namespace
