// PNG pictures of the screen, for screenshots and the contact sheet of the game's art,
// written with libpng.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// A picture in at most 256 colours: one index per pixel, row by row, and the colours
// (8-bit red, green, blue) the indices stand for.
struct IndexedPicture {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Pixels = nullptr;
    const std::uint8_t (*Palette)[3] = nullptr;
    int Colours = 256; // entries of Palette written (1..256)
};

// Writes the picture as an indexed-colour PNG carrying its palette. False (with the reason
// in `error`) if the file could not be written.
bool WriteIndexedPng(const std::string& file, const IndexedPicture& picture, std::string& error);

// Writes a w x h picture of 8-bit RGB triples, row by row, as an RGB PNG.
bool WriteRgbPng(const std::string& file, int width, int height, const std::uint8_t* rgb, std::string& error);

} // namespace machine
