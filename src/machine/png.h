// PNG pictures of the screen, for screenshots and the contact sheet of the game's art.
#pragma once

#include <cstdint>
#include <vector>

namespace machine {

// A whole PNG file of a w x h picture given as 8-bit RGB triples, row by row.
std::vector<std::uint8_t> EncodePng(int w, int h, const std::uint8_t* rgb);

} // namespace machine
