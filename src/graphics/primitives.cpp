/*
 * Draws pixels, rectangles, lines, circles, triangles and polygons into a page of four-plane video
 * memory, and copies pages. Pixel x lives in plane x & 3 at byte column x >> 2, so up to four
 * neighbours share one offset and are picked by a plane mask. Polygons break into triangles,
 * triangles into row spans, and spans end in FillRow, which FillRect also uses. Spans, triangles
 * and polygons are clipped to the limits SetClipRect stores in VideoState; the other shapes are
 * drawn unclipped, their offsets wrapping at 65536.
 */
#include "graphics/primitives.h"

#include <cstring>
#include <utility>

#include "graphics/modes.h"
#include "machine/pc/video.h"

// Planes x & 3 to 3, the part of a byte column from a span's first pixel on: x = 5 gives 0x0E.
const std::uint8_t StartMask[4] = {0x0F, 0x0E, 0x0C, 0x08};
// Indexed by the exclusive end, giving the planes left of it. Entry 0 is 0x0F because an end on a
// multiple of 4 leaves a full last column.
const std::uint8_t EndMask[4] = {0x0F, 0x01, 0x03, 0x07};

namespace {

using machine::Vga;

// The shift rounds down for negative x too, and the cast wraps the sum to 16 bits, so the result
// always fits the window.
inline std::uint16_t Offset(std::uint16_t page, std::int32_t x, std::int32_t y) {
    return static_cast<std::uint16_t>(page + y * VideoState.RowBytes + (x >> 2));
}

// One byte written into every plane of `mask`, as one masked store to video memory would.
inline void Put(std::uint16_t offset, std::uint8_t mask, std::uint8_t colour) {
    if (mask & 1) Vga.Planes[0][offset] = colour;
    if (mask & 2) Vga.Planes[1][offset] = colour;
    if (mask & 4) Vga.Planes[2][offset] = colour;
    if (mask & 8) Vga.Planes[3][offset] = colour;
}

// n whole byte columns (four pixels each) from offset, wrapping at the end of the window.
inline void PutColumns(std::uint16_t offset, std::int32_t n, std::uint8_t colour) {
    if (n <= 0) return;
    // The sum is an int, so it can pass 65535 and show that the run wraps, which memset could not
    // follow.
    if (offset + n <= 65536) {
        for (auto& plane : Vga.Planes) std::memset(plane + offset, colour, static_cast<std::size_t>(n));
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) Put(static_cast<std::uint16_t>(offset + i), 0x0F, colour);
}

// Pixels x1 <= x < x2 of one row (x2 > x1): the masked first and last columns, whole middles.
inline void FillRow(std::uint16_t page, std::int32_t x1, std::int32_t x2, std::int32_t y,
                    std::uint8_t colour) {
    // Byte columns from the first to the last. For x1 = 5, x2 = 12 it is (11 - 4) >> 2 = 1: column
    // 1 gets 0x0E, column 2 gets 0x0F.
    const std::int32_t n = ((x2 - 1) - (x1 & ~3)) >> 2;
    std::uint8_t left = StartMask[x1 & 3];
    const std::uint8_t right = EndMask[x2 & 3];
    // First and last pixel share a byte column, so both masks must hold: x1 = 5, x2 = 7 gives 0x0E
    // & 0x07 = 0x06, pixels 5 and 6.
    if (n == 0) left &= right;
    const std::uint16_t o = Offset(page, x1, y);
    Put(o, left, colour);
    if (n >= 2) PutColumns(static_cast<std::uint16_t>(o + 1), n - 1, colour);
    if (n >= 1) Put(static_cast<std::uint16_t>(o + n), right, colour);
}

void FillSpan32(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint8_t colour, std::uint16_t page) {
    const std::int32_t leftLimit = VideoState.ClipLeft * 4;
    const std::int32_t rightLimit = VideoState.ClipRight * 4;
    if (x2 < x1 || y < VideoState.ClipTop || y > VideoState.ClipBottom || x1 > rightLimit || x2 < leftLimit)
        return;
    if (x2 > rightLimit) x2 = rightLimit;
    if (x1 < leftLimit) x1 = leftLimit;
    // Cutting can empty the span, for example when x1 equals rightLimit, and FillRow needs at
    // least one pixel.
    if (x2 <= x1) return;
    FillRow(page, x1, x2, y, colour);
}

// One edge of a triangle, walked a row at a time with an error term so that no division
// happens inside the row loop.
struct EdgeWalker {
    // After k rows Position is the start plus k * (xc - xa) / Height rounded up; Error stays in
    // -Height + 1 .. 0 between rows.
    std::int32_t Position = 0;
    std::int32_t Error = 0;
    std::int32_t Step = 0;      // whole pixels per row, rounded down
    std::int32_t Remainder = 0; // 0 .. Height
    std::int32_t Height = 1;

    void Start(std::int32_t xa, std::int32_t ya, std::int32_t xc, std::int32_t yc) {
        Height = yc - ya;
        if (Height <= 0) return;
        const std::int32_t w = xc - xa;
        Step = w / Height;
        // Division truncates towards zero, so a negative width takes one more off to keep
        // Remainder from going negative. Width -7 over 3 rows gives Step -3, Remainder 2; width -6
        // gives Step -3, Remainder 3, which Next turns into -2 a row.
        if (w < 0) Step -= 1;
        Remainder = w - Step * Height;
    }
    void Next() {
        Error += Remainder;
        if (Error > 0) {
            Error -= Height;
            Position += 1;
        }
        Position += Step;
    }
};

} // namespace

// Left and right are byte columns, top and bottom are rows. Reversed ends are put in order because
// the clip tests need a low and a high limit.
void SetClipRect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    VideoState.ClipLeft = left < right ? left : right;
    VideoState.ClipRight = left < right ? right : left;
    VideoState.ClipTop = top < bottom ? top : bottom;
    VideoState.ClipBottom = top < bottom ? bottom : top;
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour) {
    Vga.MapMask = static_cast<std::uint8_t>(1 << (x & 3));
    machine::VgaWrite(Offset(page, x, y), colour);
}

std::uint8_t GetPixel(std::int16_t x, std::int16_t y, std::uint16_t page) {
    Vga.ReadMap = static_cast<std::uint8_t>(x & 3);
    return machine::VgaRead(Offset(page, x, y));
}

void FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t page,
              std::uint8_t colour) {
    // Right and bottom edges are exclusive, so equal or reversed corners draw nothing.
    if (x2 <= x1 || y2 <= y1) return;
    for (std::int32_t y = y1; y < y2; ++y) FillRow(page, x1, x2, y, colour);
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              std::uint16_t page) {
    const std::int32_t rowBytes = VideoState.RowBytes;
    if (x1 == x2) {
        const std::int32_t top = y1 < y2 ? y1 : y2;
        const std::int32_t bottom = y1 < y2 ? y2 : y1;
        const auto mask = static_cast<std::uint8_t>(1 << (x1 & 3));
        std::uint16_t o = Offset(page, x1, top);
        for (std::int32_t y = top; y <= bottom; ++y, o = static_cast<std::uint16_t>(o + rowBytes))
            Put(o, mask, colour);
        return;
    }
    // Walking left to right means x never decreases below; the vertical direction is carried by
    // the sign of rowStep alone.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 == y2) {
        const std::int32_t n = (x2 >> 2) - (x1 >> 2);
        auto first = static_cast<std::uint8_t>((0x0F << (x1 & 3)) & 0x0F);
        // Here x2 is inclusive, unlike in FillRow. For x1 = 5, x2 = 10, first is 0x0E, last is
        // 0x07 and n is 1, so PutColumns gets 0 columns and returns.
        const auto last = static_cast<std::uint8_t>(~(0x0E << (x2 & 3)) & 0x0F);
        const std::uint16_t o = Offset(page, x1, y1);
        if (n == 0) {
            Put(o, first & last, colour);
            return;
        }
        Put(o, first, colour);
        PutColumns(static_cast<std::uint16_t>(o + 1), n - 1, colour);
        Put(static_cast<std::uint16_t>(o + n), last, colour);
        return;
    }
    const std::int32_t dx = x2 - x1;
    const std::int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const std::int32_t rowStep = y2 > y1 ? rowBytes : -rowBytes;
    std::int32_t x = x1;
    std::uint16_t row = static_cast<std::uint16_t>(page + y1 * rowBytes);
    if (dy <= dx) {
        // x-major: the pixels sharing a byte column and row go out as one masked store.
        std::int32_t d = 2 * dy - dx;
        std::uint8_t mask = 0;
        std::int32_t column = x >> 2;
        for (std::int32_t i = 0; i <= dx; ++i) {
            mask |= static_cast<std::uint8_t>(1 << (x & 3));
            const bool minor = d >= 0;
            d += minor ? 2 * dy - 2 * dx : 2 * dy;
            const std::int32_t nx = x + 1;
            // Store before the byte column or row changes, and at the end. From x = 0 with dx = 4,
            // dy = 1 the masks are 0x03 on the first row, then 0x0C and 0x01 on the next.
            if (i == dx || minor || (nx >> 2) != column) {
                Put(static_cast<std::uint16_t>(row + column), mask, colour);
                mask = 0;
            }
            x = nx;
            column = x >> 2;
            if (minor) row = static_cast<std::uint16_t>(row + rowStep);
        }
    } else {
        std::int32_t d = 2 * dx - dy;
        for (std::int32_t i = 0; i <= dy; ++i) {
            Put(static_cast<std::uint16_t>(row + (x >> 2)), static_cast<std::uint8_t>(1 << (x & 3)), colour);
            const bool minor = d >= 0;
            d += minor ? 2 * dx - 2 * dy : 2 * dx;
            if (minor) ++x;
            row = static_cast<std::uint16_t>(row + rowStep);
        }
    }
}

void DrawCircle(std::int16_t left, std::int16_t top, std::int16_t diameter, std::uint8_t colour,
                std::uint16_t page) {
    const std::int32_t d = diameter;
    const std::int32_t r = (d - 1) / 2;
    // 1 for an even diameter, whose middle is two pixels wide: 10 gives r = 4 and starts at left +
    // 4 and left + 5.
    const std::int32_t e = (d - 1) % 2 != 0 ? 1 : 0;
    // The eight plot positions, starting at the box's extreme points, each split in two:
    // top left/right, bottom left/right, left upper/lower, right upper/lower.
    std::int32_t px[8] = {left + r, left + r + e, left + r,     left + r + e,
                          left,     left,         left + d - 1, left + d - 1};
    std::int32_t py[8] = {top, top, top + d - 1, top + d - 1, top + r, top + r + e, top + r, top + r + e};
    // Straight moves run away from the extreme point along the box edge; diagonal moves also
    // step in towards the centre.
    static constexpr std::int8_t StraightX[8] = {-1, 1, -1, 1, 0, 0, 0, 0};
    static constexpr std::int8_t StraightY[8] = {0, 0, 0, 0, -1, 1, -1, 1};
    static constexpr std::int8_t DiagonalX[8] = {-1, 1, -1, 1, 1, 1, -1, -1};
    static constexpr std::int8_t DiagonalY[8] = {1, 1, -1, -1, -1, 1, -1, 1};
    auto plot = [&] {
        for (int i = 0; i < 8; ++i) {
            const auto x = static_cast<std::int16_t>(px[i]);
            Put(Offset(page, x, static_cast<std::int16_t>(py[i])), static_cast<std::uint8_t>(1 << (x & 3)),
                colour);
        }
    };
    // k grows by 2 on each step and limit falls by 2 on each diagonal one; the arcs have met once
    // k exceeds limit. Diameter 5 steps straight, then diagonally, then stops at k = 6 > 4.
    std::int16_t limit = static_cast<std::int16_t>(d + 1);
    std::int16_t k = 0;
    std::int16_t decision = static_cast<std::int16_t>(1 - d);
    for (;;) {
        k = static_cast<std::int16_t>(k + 2);
        const auto t = static_cast<std::int16_t>(decision + k + 1);
        if (t < 0) {
            decision = t;
            plot();
            for (int i = 0; i < 8; ++i) px[i] += StraightX[i], py[i] += StraightY[i];
        } else {
            if (static_cast<std::uint16_t>(k) > static_cast<std::uint16_t>(limit)) break;
            limit = static_cast<std::int16_t>(limit - 2);
            decision = static_cast<std::int16_t>(t - limit);
            plot();
            for (int i = 0; i < 8; ++i) px[i] += DiagonalX[i], py[i] += DiagonalY[i];
        }
    }
}

void FillSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, std::uint16_t page) {
    FillSpan32(x1, x2, y, colour, page);
}

void FillTriangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                  std::int16_t y2, std::uint8_t colour, std::uint16_t page) {
    std::int32_t v[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    auto order = [&](int a, int b) {
        if (v[b][1] < v[a][1]) std::swap(v[a], v[b]);
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
    std::int32_t xt = v[0][0], yt = v[0][1], xm = v[1][0], ym = v[1][1];
    const std::int32_t xb = v[2][0], yb = v[2][1];
    if (yt == yb) return;
    const bool flatTop = yt == ym;
    if (flatTop) {
        if (xt == xm) return;
        if (xm < xt) std::swap(xt, xm);
    }
    if (yt > VideoState.ClipBottom || yb < VideoState.ClipTop) return;

    EdgeWalker left, right;
    bool middleLeft = false;
    if (flatTop) {
        left.Position = xt;
        left.Start(xt, yt, xb, yb);
        right.Position = xm - 1;
        right.Start(xm, ym, xb, yb);
    } else {
        // Tells which side of the top-to-bottom edge the middle corner lies on, without dividing.
        // Coordinate differences reach 65535, so the products need 64 bits.
        const std::int64_t a = static_cast<std::int64_t>(xm - xt) * (yb - yt);
        const std::int64_t b = static_cast<std::int64_t>(xb - xt) * (ym - yt);
        if (a == b) return; // all three in a line
        middleLeft = a < b;
        EdgeWalker& bent = middleLeft ? left : right;
        EdgeWalker& straight = middleLeft ? right : left;
        left.Position = xt;
        right.Position = xt - 1;
        straight.Start(xt, yt, xb, yb);
        bent.Start(xt, yt, xm, ym);
    }
    EdgeWalker& bent = middleLeft ? left : right;
    // Row yt itself is not drawn. Rows above ClipTop are still walked, since the edges must be
    // stepped through them; FillSpan32 drops their spans.
    for (std::int32_t y = yt + 1; y <= yb; ++y) {
        if (!flatTop && y == ym + 1) {
            // Past the middle vertex: the bent side follows middle -> bottom from where it is.
            const std::int32_t position = bent.Position;
            bent.Start(xm, ym, xb, yb);
            bent.Position = position;
            bent.Error = 0;
        }
        left.Next();
        right.Next();
        const std::int32_t l = left.Position;
        const std::int32_t r = right.Position + 1;
        // The end passed is exclusive, so pixels l and r are both painted; a row where the edges
        // coincide is skipped.
        if (l < r) FillSpan32(l, r + 1, y, colour, page);
    }
}

void FillPolygon(const PolygonPoint* points, std::int16_t count, std::uint8_t colour, std::uint16_t page) {
    if (count < 3) return;
    // A fan of triangles around points[0]: five points give three. An outline not wholly visible
    // from that point can be filled beyond its edges.
    for (std::int32_t i = 1; i <= count - 2; ++i)
        FillTriangle(points[0].X, points[0].Y, points[i + 1].X, points[i + 1].Y, points[i].X, points[i].Y,
                     colour, page);
}

void CopyPage(std::uint16_t source, std::uint16_t destination) {
    const std::int32_t n = VideoState.RowBytes * VideoState.PageHeight;
    // memcpy needs ranges that neither overlap nor pass the end of the window. Otherwise order
    // matters: with destination one byte above source, the forward loop repeats the first byte
    // throughout.
    const bool apart = source + n <= 65536 && destination + n <= 65536 &&
                       (source + n <= destination || destination + n <= source);
    for (auto& plane : Vga.Planes) {
        if (apart) {
            std::memcpy(plane + destination, plane + source, static_cast<std::size_t>(n));
            continue;
        }
        // Overlapping or wrapping: byte by byte forwards, as the latched copy moves them.
        for (std::int32_t i = 0; i < n; ++i)
            plane[static_cast<std::uint16_t>(destination + i)] =
                plane[static_cast<std::uint16_t>(source + i)];
    }
}
