// What the tests read back: pixels straight out of the frame store, by the page layout
// (plane x mod 4, offset page + y * RowBytes + x div 4), independent of the drawing code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/pc/video.h"

inline std::uint8_t At(int x, int y, std::uint16_t page = 0) {
    const int rowBytes = VideoState.RowBytes;
    return machine::Vga.Planes[x & 3][static_cast<std::uint16_t>(page + y * rowBytes + (x >> 2))];
}

// The set of (x, y) in the 320 x 240 page with a non-zero pixel.
inline std::set<std::pair<int, int>> Lit(std::uint16_t page = 0, int width = 320, int height = 240) {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (At(x, y, page) != 0) lit.insert({x, y});
    return lit;
}

// Every byte of all four planes that is not zero.
inline int NonZeroBytes() {
    int n = 0;
    for (const auto& plane : machine::Vga.Planes)
        for (const auto b : plane) n += b != 0;
    return n;
}

// The game's mode 1 layout: 80-byte rows, pages at 0 and 19280, a full-screen clip.
class Mode1 : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMode(1, 320);
        SetDoubleBuffer(241);
        SetClipRect(0, 0, 80, 240);
    }
};
