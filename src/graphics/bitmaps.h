// Bitmaps: the linear form (width, height, pixels row by row) and the planar form (width in
// 4-pixel columns, height, then one block per plane), the conversion between them, and
// drawing them into a page plain or masked (colour 0 transparent), clipped or not, at their
// own size or stretched.
#pragma once

#include <cstdint>

// 0, or 1 (destination untouched) when the width is not a multiple of 4.
std::uint8_t LinearToPlanar(const std::uint8_t* source, std::uint8_t* destination);

void PutPlanar(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap);
void PutMaskedPlanar(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap);

// Reads columns x columns by rows rows at (x, y) into destination as a PlanarBitmap.
void GetPlanar(std::int16_t x, std::int16_t y, std::uint8_t columns, std::uint8_t rows, std::uint16_t page,
               std::uint8_t* destination);

// Clipped forms: 0 drawn, 1 wholly outside. ClipY clips rows only.
std::uint8_t PutMaskedPlanarClipY(std::int16_t x, std::int16_t y, std::uint16_t page,
                                  const std::uint8_t* bitmap);
std::uint8_t PutMaskedPlanarClipXY(std::int16_t x, std::int16_t y, std::uint16_t page,
                                   const std::uint8_t* bitmap);
std::uint8_t PutPlanarClipXY(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap);

// A LinearBitmap stretched or shrunk to width x height at (x, y), clipped.
void DrawScaled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t page,
                const std::uint8_t* bitmap);
void DrawScaledMasked(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                      std::uint16_t page, const std::uint8_t* bitmap);

// DrawScaled at (0, 0) of `page` at width x height, then GetPlanar of that rectangle (width
// a multiple of 4) back into `bitmap`'s own buffer: the picture turned planar, as the page
// then holds it. At the picture's own size inside the clip this is a plain reshuffle.
void DrawScaledAndReadBack(std::int16_t width, std::int16_t height, std::uint16_t page, std::uint8_t* bitmap);
