// The pictures built into the program, drawn by tools/mkdata and compiled in as data.
// Every picture is a LinearBitmap (byte 0 width, byte 1 height, then the pixels row by row).
// Sprite pictures are not const: the start-up conversion turns them to planar form in place.
#pragma once

#include <cstdint>

#include "machine/runtime/array1.h"

// Sprites 1..56 by number; numbers 14, 15, 27 and 28 have no picture (nullptr).
extern Array1<std::uint8_t*, 56> BuiltinSprites;

// The nine ship pictures, 80 x 80, facing up, turned about pixel (40, 40).
extern Array1<const std::uint8_t*, 9> ShipPictures;

// The six logos of the opening sequence.
extern Array1<const std::uint8_t*, 6> IntroLogos;

// The two 160 x 48 halves of the menus' title banner.
extern const std::uint8_t* const TitleBannerLeft;
extern const std::uint8_t* const TitleBannerRight;

// The game font as a FontDescriptor: first character 32, height 6, proportional, 96 glyphs.
extern const std::uint8_t GameFont[676];

// The scroller's stencil: 35 records of a 16-bit point count and five (x, y) pairs.
// Stored as the 22-byte records are laid out: count, then x1, y1, x2, y2, ...
struct ScrollerRecord {
    std::int16_t Count;
    std::int16_t Points[5][2];
};
extern Array1<ScrollerRecord, 35> ScrollerShapes;
