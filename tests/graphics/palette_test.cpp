/*
 * Writes colours to the simulated card's registers and reads them back, as blocks, as raw bytes
 * and one at a time. A PaletteBlock carries its first colour and count, while the raw calls take
 * them as arguments. The retrace counter shows which calls wait for the screen.
 */
#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/pc/video.h"

namespace {

// The remainder by 64 keeps components within the card's six bits, so they read back unchanged.
PaletteBlock Ramp(std::uint8_t first, std::uint8_t count) {
    PaletteBlock b;
    b.First = first;
    b.Count = count;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) b.Colours[i][k] = static_cast<std::uint8_t>((i * 3 + k * 17) % 64);
    return b;
}

void FillDac(std::uint8_t v) {
    for (auto& c : machine::Vga.Dac) c[0] = c[1] = c[2] = v;
}

} // namespace

TEST(Palette, DimmingLowersEveryComponent) {
    struct Case {
        int Intensity, Reduction;
    };
    // From 128 up the reduction is 255 - intensity, and below that 127 - intensity. So 127 shows
    // full colours again, while 192 already takes off 63 and leaves black.
    const Case cases[] = {{255, 0},   {254, 1}, {200, 55}, {193, 62}, {192, 63},
                          {128, 127}, {127, 0}, {0, 127},  {100, 27}};
    const PaletteBlock block = Ramp(1, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Intensity);
        FillDac(33);
        PutPaletteDimmed(block, static_cast<std::uint8_t>(c.Intensity));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(machine::Vga.Dac[0][k], 33); // colour 0 is not in the block
        for (int i = 0; i < 255; ++i)
            for (int k = 0; k < 3; ++k) {
                // Lowering stops at 0. A component of 20 at intensity 200 would be 20 - 55, so it
                // becomes 0.
                const int v = block.Colours[i][k] - c.Reduction;
                ASSERT_EQ(machine::Vga.Dac[1 + i][k], v > 0 ? v : 0) << i << "," << k;
            }
    }
}

TEST(Palette, EmptyWritesDoNotWaitButReadsDo) {
    PaletteBlock empty;
    empty.First = 5;
    const std::uint32_t before = machine::RetraceCount();
    PutPaletteBlock(empty);
    PutPaletteDimmed(empty, 200);
    // With a count of 0 the null pointer is never read.
    PutPaletteRaw(nullptr, 0, 3);
    EXPECT_EQ(machine::RetraceCount(), before);
    // The count comes before the first colour here. The read waits and sets both fields even
    // though it copies no colours.
    GetPaletteBlock(empty, 0, 9);
    EXPECT_GT(machine::RetraceCount(), before);
    EXPECT_EQ(empty.First, 9);
    EXPECT_EQ(empty.Count, 0);
}

TEST(Palette, BlockReadAndWrittenBackLeavesTheDacAlone) {
    PutPaletteBlock(Ramp(0, 255));
    // The ramp covers colours 0 to 254, so the last one is set by hand.
    SetColour(255, 1, 2, 3);
    std::uint8_t before[256][3];
    std::memcpy(before, machine::Vga.Dac, sizeof before);
    PaletteBlock captured;
    GetPaletteBlock(captured, 255, 1);
    EXPECT_EQ(captured.First, 1);
    EXPECT_EQ(captured.Count, 255);
    EXPECT_EQ(captured.Colours[254][2], 3);
    FillDac(0);
    PutPaletteBlock(captured);
    // Taking colour 0 as it now stands lets the whole table be compared at once.
    std::memcpy(before[0], machine::Vga.Dac[0], 3); // colour 0 was not captured
    EXPECT_EQ(std::memcmp(before, machine::Vga.Dac, sizeof before), 0);
}

TEST(Palette, RawWritesWrapAtColour255AndKeepSixBits) {
    std::uint8_t raw[10 * 3];
    for (int i = 0; i < 30; ++i) raw[i] = static_cast<std::uint8_t>(i + 60);
    FillDac(0);
    // Ten colours from 250 fill 250 to 255 and go on at 0 to 3.
    PutPaletteRaw(raw, 10, 250);
    EXPECT_EQ(machine::Vga.Dac[250][0], 60);
    EXPECT_EQ(machine::Vga.Dac[251][0], 63 & 63);
    EXPECT_EQ(machine::Vga.Dac[252][0], 66 & 63);
    // The last byte is 89, and its low six bits are 25.
    EXPECT_EQ(machine::Vga.Dac[3][2], (29 + 60) & 63); // the tenth colour
    EXPECT_EQ(machine::Vga.Dac[4][0], 0);
    std::uint8_t back[10 * 3];
    GetPaletteRaw(back, 10, 250);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(back[i], raw[i] & 63);
}

TEST(Palette, SetColourTakesEffectAtOnce) {
    const std::uint32_t before = machine::RetraceCount();
    SetColour(250, 0, 0, 63);
    // An unchanged counter shows that no retrace was waited for.
    EXPECT_EQ(machine::RetraceCount(), before);
    EXPECT_EQ(machine::Vga.Dac[250][0], 0);
    EXPECT_EQ(machine::Vga.Dac[250][1], 0);
    EXPECT_EQ(machine::Vga.Dac[250][2], 63);
}
