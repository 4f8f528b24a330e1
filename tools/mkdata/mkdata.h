// tools/mkdata: draws, composes and writes every data file and built-in picture of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MkdataPaths {
    std::string Data;   // the build's data folder: palettes, screens, levels, settings, sounds
    std::string Source; // where the generated C++ source of the built-in pictures goes
};

// The pictures, palettes, screens, levels and default settings (art.cpp and friends).
// Returns false with a message on standard error when a file cannot be written.
bool MakeArt(const MkdataPaths& paths);

// The effect samples and the music module (sounds.cpp and friends).
bool MakeSounds(const MkdataPaths& paths);

// The desktop icons drellvane-N.png (N = 32, 64, 128, 256 pixels square) into `folder`.
bool MakeIcons(const std::string& folder);

// The contact sheet of every built-in picture, for review.
bool MakeSheet(const MkdataPaths& paths, const std::string& pngFile);

// Writes a generated file, leaving it alone when its bytes are unchanged (so nothing that
// depends on it is rebuilt). False, with a message, when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
