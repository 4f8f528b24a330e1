// Reading and writing the DAC's 6-bit colours, raw (count triples) or as a PaletteBlock
// (first index, count, triples), timed to the vertical retrace so changes never tear.
#pragma once

#include <cstdint>

// A palette block as the game keeps it: byte 0 first index, byte 1 count, then count triples.
struct PaletteBlock {
    std::uint8_t First = 0;
    std::uint8_t Count = 0;
    std::uint8_t Colours[255][3] = {};
};

void GetPaletteBlock(PaletteBlock& destination, std::uint16_t count, std::uint8_t first);
void GetPaletteRaw(std::uint8_t* destination, std::uint16_t count, std::uint8_t first);
void PutPaletteBlock(const PaletteBlock& block);
void PutPaletteRaw(const std::uint8_t* source, std::uint16_t count, std::uint8_t first);

// One colour at once, without waiting for a retrace.
void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The block's colours with every component lowered by (255 - intensity) mod 128, floored at 0.
void PutPaletteDimmed(const PaletteBlock& block, std::uint8_t intensity);
