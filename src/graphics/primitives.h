// Drawing into a page: pixels, filled rectangles, lines, circles, filled triangles and
// polygons, and whole-page copies inside video memory. Every operation takes the page
// offset to draw into. Only FillSpan, FillTriangle and FillPolygon respect the clip
// rectangle; the rest draw where they are told.
#pragma once

#include <cstdint>

// Map Mask bits of a partial byte column, by x mod 4: the pixels from x to the column's
// right end, and the pixels before an exclusive end x.
extern const std::uint8_t StartMask[4];
extern const std::uint8_t EndMask[4];

// A polygon corner.
struct PolygonPoint {
    std::int16_t X;
    std::int16_t Y;
};

// left and right in 4-pixel byte columns, top and bottom in rows; all inclusive.
void SetClipRect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour);
std::uint8_t GetPixel(std::int16_t x, std::int16_t y, std::uint16_t page);

// Fills x1 <= x < x2, y1 <= y < y2.
void FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t page,
              std::uint8_t colour);

// One-pixel line, both end points included.
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              std::uint16_t page);

// Circle outline inscribed in the diameter x diameter square at (left, top).
void DrawCircle(std::int16_t left, std::int16_t top, std::int16_t diameter, std::uint8_t colour,
                std::uint16_t page);

// Clipped run of row y: fills x1 <= x < x2 within the clip rectangle.
void FillSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, std::uint16_t page);

// Filled, clipped triangle; its top row is never filled.
void FillTriangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                  std::int16_t y2, std::uint8_t colour, std::uint16_t page);

// Filled, clipped polygon drawn as a fan of triangles from points[0] (exact for convex ones).
void FillPolygon(const PolygonPoint* points, std::int16_t count, std::uint8_t colour, std::uint16_t page);

// Copies one page (RowBytes x PageHeight bytes of all four planes) from source to destination.
void CopyPage(std::uint16_t source, std::uint16_t destination);
