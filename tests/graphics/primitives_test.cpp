/*
 * Draws with each primitive on a fresh screen and compares the lit pixels with a list, a formula
 * or a second drawing. Lit gives the coloured pixels of one page as a set, which suits exact
 * shapes, while NonZeroBytes also notices writes outside that page. Tests with several drawings
 * call SetUp again between them, because it clears the memory and restores the full clip
 * rectangle.
 */
#include "graphics/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/modes.h"
#include "screen.h"

using Pixels = std::set<std::pair<int, int>>;

namespace {

Pixels Row(int y, int x1, int x2) { // x1..x2 inclusive
    Pixels p;
    for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

Pixels Union(std::initializer_list<Pixels> parts) {
    Pixels all;
    for (const auto& p : parts) all.insert(p.begin(), p.end());
    return all;
}

} // namespace

using Primitives = Mode1;

TEST_F(Primitives, PixelsLandInTheirPlaneAndColumn) {
    // The plane is x % 4 and the column x / 4: pixel 13 is in plane 1, column 3. Pixel 12 shares
    // that column but is in plane 0, so it must still read 0.
    PutPixel(13, 2, HiddenPage, 77);
    EXPECT_EQ(machine::Vga.Planes[1][19280 + 2 * 80 + 3], 77);
    EXPECT_EQ(NonZeroBytes(), 1);
    EXPECT_EQ(GetPixel(13, 2, HiddenPage), 77);
    EXPECT_EQ(GetPixel(12, 2, HiddenPage), 0);
}

TEST_F(Primitives, FillRectCoversHalfOpenRectangle) {
    struct Case {
        int X1, Y1, X2, Y2;
    };
    // The cases vary how the edges fall on columns of four pixels: inside one column (5 to 7),
    // exactly one column (0 to 4), two partial columns with none between (7 to 9), and partial,
    // whole, partial (1 to 11). Empty and reversed rectangles draw nothing.
    const Case cases[] = {{10, 10, 10, 50}, {10, 10, 50, 10}, {5, 0, 7, 1},    {3, 4, 4, 5},
                          {0, 0, 4, 1},     {1, 2, 11, 4},    {7, 1, 9, 2},    {2, 3, 6, 4},
                          {0, 0, 320, 2},   {30, 5, 20, 9},   {317, 7, 320, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.X1 << "," << c.Y1 << "," << c.X2 << "," << c.Y2);
        SetUp();
        FillRect(static_cast<std::int16_t>(c.X1), static_cast<std::int16_t>(c.Y1),
                 static_cast<std::int16_t>(c.X2), static_cast<std::int16_t>(c.Y2), 0, 5);
        Pixels expected;
        for (int y = c.Y1; y < c.Y2; ++y)
            for (int x = c.X1; x < c.X2; ++x) expected.insert({x, y});
        EXPECT_EQ(Lit(), expected);
    }
}

TEST_F(Primitives, OffsetsWrapInsideTheWindow) {
    // A page near the end of the window continues at its start, as 16-bit addresses do.
    FillRect(0, 0, 320, 10, 65000, 3);
    // Ten rows take 800 bytes in each plane. From 65000 they reach the end of the window and go on
    // at 0 up to 65000 + 799 - 65536 = 263, so byte 264 stays clear.
    EXPECT_EQ(machine::Vga.Planes[0][65535], 3);
    EXPECT_EQ(machine::Vga.Planes[3][0], 3);
    EXPECT_EQ(machine::Vga.Planes[0][65000 + 800 - 65536 - 1], 3);
    EXPECT_EQ(machine::Vga.Planes[0][65000 + 800 - 65536], 0);
    // The ends are 60000 apart, more than a signed 16-bit number holds. Nothing is compared
    // afterwards; the two calls just have to return.
    DrawLine(-30000, -30000, 30000, 30000, 4, 0); // wild but harmless
    DrawCircle(-32000, 32000, 300, 4, 60000);
}

TEST_F(Primitives, LinesIncludeBothEnds) {
    struct Case {
        int X1, Y1, X2, Y2;
        Pixels Expected;
    };
    // In the shallow case to (6, 2), d gains 4 on a level step and loses 8 on a diagonal one: -2,
    // 2, -6, -2, 2, -6. The row changes after each 2, which gives the steps at x = 2 and x = 5.
    // The next two cases mirror this line and swap its axes.
    const Case cases[] = {
        {0, 0, 3, 0, Row(0, 0, 3)},
        {5, 5, 5, 5, {{5, 5}}},
        {2, 7, 13, 7, Row(7, 2, 13)},
        {13, 7, 2, 7, Row(7, 2, 13)},
        {6, 9, 6, 3,
         Union({Row(3, 6, 6), Row(4, 6, 6), Row(5, 6, 6), Row(6, 6, 6), Row(7, 6, 6), Row(8, 6, 6),
                Row(9, 6, 6)})},
        {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        // Shallow: d starts at 2*2 - 6 = -2, so the first step stays on its row.
        {0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {0, 2, 6, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}}},
        {0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.X1 << "," << c.Y1 << " - " << c.X2 << "," << c.Y2);
        SetUp();
        DrawLine(static_cast<std::int16_t>(c.X1), static_cast<std::int16_t>(c.Y1),
                 static_cast<std::int16_t>(c.X2), static_cast<std::int16_t>(c.Y2), 9, 0);
        EXPECT_EQ(Lit(), c.Expected);
    }
}

TEST_F(Primitives, LineDrawnBackwardsIsTheSameLine) {
    // Where a line passes midway between two pixels, the choice must not depend on which end comes
    // first.
    const int ends[][4] = {{10, 10, 0, 0}, {40, 3, 3, 17}, {100, 200, 90, 5}, {7, 50, 300, 51}};
    for (const auto& e : ends) {
        SetUp();
        DrawLine(static_cast<std::int16_t>(e[0]), static_cast<std::int16_t>(e[1]),
                 static_cast<std::int16_t>(e[2]), static_cast<std::int16_t>(e[3]), 9, 0);
        const Pixels backwards = Lit();
        SetUp();
        DrawLine(static_cast<std::int16_t>(e[2]), static_cast<std::int16_t>(e[3]),
                 static_cast<std::int16_t>(e[0]), static_cast<std::int16_t>(e[1]), 9, 0);
        EXPECT_EQ(Lit(), backwards);
        const int dx = std::abs(e[2] - e[0]), dy = std::abs(e[3] - e[1]);
        // One pixel is lit per step along the longer axis: (40, 3) to (3, 17) has dx = 37 and so
        // 38 pixels.
        EXPECT_EQ(static_cast<int>(backwards.size()), (dx > dy ? dx : dy) + 1);
        EXPECT_TRUE(backwards.count({e[0], e[1]}) && backwards.count({e[2], e[3]}));
    }
}

TEST_F(Primitives, CirclesOfSmallDiameters) {
    struct Case {
        int Diameter;
        std::size_t Pixels;
    };
    // A count of 0 means that the number of pixels is not checked, while the tests of shape and
    // size still apply.
    const Case cases[] = {{1, 1}, {2, 4}, {3, 4}, {5, 12}, {8, 20}, {9, 0}, {20, 0}, {41, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Diameter);
        SetUp();
        const int left = 101, top = 37, d = c.Diameter;
        DrawCircle(left, top, static_cast<std::int16_t>(d), 12, 0);
        const Pixels lit = Lit();
        if (c.Pixels != 0) {
            EXPECT_EQ(lit.size(), c.Pixels);
        }
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
        for (const auto& [x, y] : lit) {
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
            // Mirror images across both axes of the box are on the ring too.
            EXPECT_TRUE(lit.count({2 * left + d - 1 - x, y})) << x << "," << y;
            EXPECT_TRUE(lit.count({x, 2 * top + d - 1 - y})) << x << "," << y;
            // Never inside the ring's inner part.
            const double cx = left + (d - 1) / 2.0, cy = top + (d - 1) / 2.0;
            const double dist = std::hypot(x - cx, y - cy);
            // The limits leave room for rounding to whole pixels: with a diameter of 8, distances
            // from 2.2 to 4.75 are accepted.
            EXPECT_LE(dist, d / 2.0 + 0.75);
            EXPECT_GE(dist, d / 2.0 - 1.8);
        }
        // The ring must touch all four sides of its box. An empty drawing fails here too, as minX
        // would still be 1000.
        EXPECT_EQ(minX, left);
        EXPECT_EQ(maxX, left + d - 1);
        EXPECT_EQ(minY, top);
        EXPECT_EQ(maxY, top + d - 1);
    }
    SetUp();
    DrawCircle(10, 10, 5, 12, 0);
    EXPECT_EQ(Lit(), (Pixels{{12, 10},
                             {11, 10},
                             {13, 10},
                             {10, 11},
                             {14, 11},
                             {10, 12},
                             {14, 12},
                             {10, 13},
                             {14, 13},
                             {11, 14},
                             {12, 14},
                             {13, 14}}));
}

TEST_F(Primitives, TriangleRowsFollowTheEdgeWalkers) {
    // Right angle at the top left: row y holds 0..y, the top row is left out.
    FillTriangle(0, 0, 4, 4, 0, 4, 6, 0);
    EXPECT_EQ(Lit(), Union({Row(1, 0, 1), Row(2, 0, 2), Row(3, 0, 3), Row(4, 0, 4)}));
    // Flat top: the top edge row stays empty, and the bottom row, where both edges meet, too.
    SetUp();
    FillTriangle(4, 0, 0, 0, 0, 4, 6, 0);
    // The right edge moves in by one pixel per row, from x = 3 in row 1 to x = 1 in row 3.
    EXPECT_EQ(Lit(), Union({Row(1, 0, 3), Row(2, 0, 2), Row(3, 0, 1)}));
    // The order of the vertices does not matter.
    SetUp();
    FillTriangle(0, 4, 0, 0, 4, 4, 6, 0);
    EXPECT_EQ(Lit(), Union({Row(1, 0, 1), Row(2, 0, 2), Row(3, 0, 3), Row(4, 0, 4)}));
}

TEST_F(Primitives, TrianglesThatDrawNothing) {
    struct Case {
        int V[6];
        const char* Why;
    };
    // V holds three x, y pairs. The cases cover triangles without area as well as ones wholly
    // outside the clip rectangle.
    const Case cases[] = {
        {{0, 0, 5, 5, 10, 10}, "collinear"},
        {{3, 7, 30, 7, 90, 7}, "one row"},
        {{5, 2, 5, 2, 5, 40}, "flat top with one upper corner"},
        {{0, -50, 30, -20, 10, -1}, "above the clip rectangle"},
        {{0, 241, 30, 260, 10, 300}, "below the clip rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        SetUp();
        FillTriangle(static_cast<std::int16_t>(c.V[0]), static_cast<std::int16_t>(c.V[1]),
                     static_cast<std::int16_t>(c.V[2]), static_cast<std::int16_t>(c.V[3]),
                     static_cast<std::int16_t>(c.V[4]), static_cast<std::int16_t>(c.V[5]), 6, 0);
        EXPECT_EQ(NonZeroBytes(), 0);
    }
}

TEST_F(Primitives, TrianglesStayInsideTheClipRectangle) {
    // The horizontal limits are in columns of four pixels with the right one excluded: 2 * 4 = 8
    // and 78 * 4 - 1 = 311. The bottom row is included.
    SetClipRect(2, 10, 78, 100); // pixels 8 .. 311, rows 10 .. 100
    FillTriangle(-100, -40, 500, 60, 160, 400, 6, HiddenPage);
    const Pixels lit = Lit(HiddenPage, 320, 241);
    ASSERT_FALSE(lit.empty());
    for (const auto& [x, y] : lit) {
        EXPECT_GE(x, 8);
        EXPECT_LE(x, 311);
        EXPECT_GE(y, 10);
        EXPECT_LE(y, 100);
    }
    // Two opposite corners must be lit, which shows that the fill reaches the limits and doesn't
    // stop short of them.
    EXPECT_TRUE(lit.count({8, 10}) && lit.count({311, 100}));
    // Against the full-width clip the right limit is pixel 319: nothing wraps to the next row.
    SetUp();
    FillTriangle(300, 10, 400, 20, 300, 30, 6, 0);
    // A pixel drawn past 319 would appear at a small x one row further down, so x >= 300 catches
    // it.
    for (const auto& [x, y] : Lit()) EXPECT_GE(x, 300) << x << "," << y;
    EXPECT_EQ(At(319, 20), 6);
}

TEST_F(Primitives, TriangleFillsItsInteriorAndNothingOutside) {
    // The fixed seed repeats the same triangles on each run with the same C library.
    std::srand(7);
    for (int n = 0; n < 40; ++n) {
        SetUp();
        int v[6];
        for (int i = 0; i < 6; i += 2) v[i] = std::rand() % 300 + 10, v[i + 1] = std::rand() % 220 + 10;
        FillTriangle(static_cast<std::int16_t>(v[0]), static_cast<std::int16_t>(v[1]),
                     static_cast<std::int16_t>(v[2]), static_cast<std::int16_t>(v[3]),
                     static_cast<std::int16_t>(v[4]), static_cast<std::int16_t>(v[5]), 6, 0);
        const Pixels lit = Lit();
        // Signed distances from the three edges (positive inside).
        const double area = (v[2] - v[0]) * (v[5] - v[1]) - (v[4] - v[0]) * (v[3] - v[1]);
        // The cross product divided by the edge length is the distance from that edge, and the
        // sign of area makes it positive inside for either winding. The % 6 leads the third edge
        // back to the first vertex.
        auto inside = [&](double x, double y, double margin) {
            for (int e = 0; e < 3; ++e) {
                const double ax = v[2 * e], ay = v[2 * e + 1];
                const double bx = v[(2 * e + 2) % 6], by = v[(2 * e + 3) % 6];
                const double cross = ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) * (area > 0 ? 1 : -1);
                if (cross / std::hypot(bx - ax, by - ay) < margin) return false;
            }
            return true;
        };
        // Lit pixels may lie up to 1.5 outside an edge, and pixels at least 1.5 inside must be
        // lit. The band between is left open, since rounding and the omitted top row decide there.
        for (const auto& [x, y] : lit) EXPECT_TRUE(inside(x, y, -1.5)) << "outside: " << x << "," << y;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (inside(x, y, 1.5)) {
                    EXPECT_TRUE(lit.count({x, y})) << "missing: " << x << "," << y;
                }
    }
}

TEST_F(Primitives, PolygonsAreFansOfTriangles) {
    const PolygonPoint square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // Two points enclose nothing, so the call must leave the screen blank.
    FillPolygon(square, 2, 8, 0);
    EXPECT_EQ(NonZeroBytes(), 0);
    FillPolygon(square, 4, 8, 0);
    const Pixels lit = Lit();
    for (const auto& [x, y] : lit) {
        // Row 10 is missing from the allowed range because a triangle leaves out its top row.
        EXPECT_TRUE(x >= 10 && x <= 20 && y >= 11 && y <= 20) << x << "," << y;
    }
    for (int y = 12; y <= 19; ++y)
        for (int x = 11; x <= 19; ++x) EXPECT_TRUE(lit.count({x, y})) << x << "," << y;
    // The same fan, drawn triangle by triangle.
    SetUp();
    // Both triangles start at the first point of the square and share the diagonal to (20, 20).
    FillTriangle(10, 10, 20, 20, 20, 10, 8, 0);
    FillTriangle(10, 10, 10, 20, 20, 20, 8, 0);
    EXPECT_EQ(Lit(), lit);
}

TEST_F(Primitives, SpansClipBothEnds) {
    SetClipRect(1, 0, 10, 5); // pixels 4 .. 39
    FillSpan(-5, 100, 3, 2, 0);
    EXPECT_EQ(Lit(), Row(3, 4, 39));
    SetUp();
    // SetUp has put back the full clip rectangle, so the narrow one must be set again.
    SetClipRect(1, 0, 10, 5);
    FillSpan(10, 5, 3, 2, 0);  // reversed
    FillSpan(0, 50, 6, 2, 0);  // below
    FillSpan(41, 50, 2, 2, 0); // right of the clip
    FillSpan(0, 3, 2, 2, 0);   // left of the clip
    FillSpan(0, 4, 2, 2, 0);   // up to the left limit only
    // One check serves all five spans, as none of them may leave a pixel.
    EXPECT_EQ(NonZeroBytes(), 0);
}

TEST_F(Primitives, CopyPageMovesAllFourPlanes) {
    // Steps of 7 pixels reach every plane, since 0, 7, 14 and 21 leave remainders 0, 3, 2 and 1
    // when divided by 4.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; x += 7)
            PutPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                     static_cast<std::uint8_t>(x + y));
    CopyPage(VisiblePage, FreeVideoOffset);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 19280; ++i)
            ASSERT_EQ(machine::Vga.Planes[p][38560 + i], machine::Vga.Planes[p][i]);
    // The byte after the copy is untouched: exactly one page of 241 * 80 = 19280 bytes is moved
    // per plane.
    EXPECT_EQ(machine::Vga.Planes[0][38560 + 19280], 0);
    // The last byte goes to 60000 + 19279 - 65536 = 13743. The target thus runs over the start of
    // page 0 but never meets its source at 38560 to 57839.
    CopyPage(FreeVideoOffset, 60000); // wraps at the end of the window
    EXPECT_EQ(machine::Vga.Planes[1][(60000 + 19279) & 0xFFFF], machine::Vga.Planes[1][38560 + 19279]);
}
