/*
 * Checks the widths, return values and painted pixels of the text routines, reading pixels back
 * from the video planes. The fixture opens the mode 1 screen, then registers and selects a tiny
 * hand-made font, so each expected pixel can be worked out from its glyph bytes. The last test
 * does without the fixture and holds the built-in font to a table of advances.
 */
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/images.h"
#include "graphics/modes.h"
#include "screen.h"

using Pixels = std::set<std::pair<int, int>>;

namespace {

// A three-row proportional font for the codes from 'A' on, with only A, B and C drawn.
std::vector<std::uint8_t> MakeTinyFont() {
    std::vector<std::uint8_t> font = {'A', 0, 3, 0};
    // Four header bytes, then four per code (three rows and the advance): 63 codes from 'A' to 127
    // make 256 bytes. Codes without a drawing stay all zero.
    font.resize(4 + (128 - 'A') * 4, 0);
    // Bit 0 is the leftmost pixel: A's top row 0x02 lights the second column.
    const std::uint8_t glyphs[3][4] = {
        {0x02, 0x05, 0x07, 4}, // A
        {0xFF, 0x81, 0xFF, 9}, // B: all eight columns, an advance wider than the glyph
        {0x00, 0x01, 0x00, 2}, // C: one pixel in the middle row
    };
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 4; ++i) font[4 + g * 4 + i] = glyphs[g][i];
    return font;
}
const std::vector<std::uint8_t> TinyFont = MakeTinyFont();

class Text : public Mode1 {
  protected:
    void SetUp() override {
        Mode1::SetUp();
        InitText();
        RegisterFont(TinyFont.data());
        // Numbers 0 and 1 are the fixed fonts; the registered one answers to 2.
        SelectFont(2);
    }
};

} // namespace

TEST_F(Text, WidthsAreTheSumOfTheAdvances) {
    EXPECT_EQ(CharWidth('A'), 4);
    EXPECT_EQ(CharWidth('B'), 9);
    EXPECT_EQ(TextWidth("ABCA"), 4 + 9 + 2 + 4);
    EXPECT_EQ(TextWidth(""), 0);
    // Z has a slot in the font, but its zero advance gives it no width.
    EXPECT_EQ(CharWidth('Z'), 0);
    EXPECT_EQ(CharWidth('0'), 0); // below the font's first character
    EXPECT_EQ(CharWidth(0), 0);
    EXPECT_EQ(TextWidth(std::string(300, 'A')), 255 * 4); // texts hold 255 characters
}

TEST_F(Text, DrawingSetsOnlyTheGlyphPixels) {
    // Lit counts any non-zero pixel, so the page must start out blank.
    FillRect(0, 0, 320, 240, 0, 0);
    // The result is the sum of the advances plus 1, whatever x is; an empty text therefore gives
    // 1.
    EXPECT_EQ(DrawText(10, 20, 0, 7, "AB"), 4 + 9 + 1);
    Pixels expected = {{11, 20}, {10, 21}, {12, 21}, {10, 22}, {11, 22}, {12, 22}};
    // B starts at 10 + 4 = 14. Its outer rows fill 14 to 21; 0x81 leaves only the two ends in the
    // middle row.
    for (int i = 0; i < 8; ++i) expected.insert({14 + i, 20}), expected.insert({14 + i, 22});
    expected.insert({14, 21});
    expected.insert({21, 21});
    EXPECT_EQ(Lit(), expected);
    for (const auto& [x, y] : expected) EXPECT_EQ(At(x, y), 7);
}

TEST_F(Text, CharacterAtXThreeSpreadsOverThreeColumns) {
    EXPECT_EQ(DrawChar('B', 3, 0, 0, 5), 9);
    EXPECT_EQ(machine::Vga.Planes[3][0], 5); // bit 0: plane 3 of column 0
    for (int p = 0; p < 3; ++p) EXPECT_EQ(machine::Vga.Planes[p][0], 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(machine::Vga.Planes[p][1], 5);
    // Eight pixels from x = 3 end at x = 10, which is plane 2 of column 2.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(machine::Vga.Planes[p][2], 5);
    EXPECT_EQ(machine::Vga.Planes[3][2], 0);
    EXPECT_EQ(DrawChar('0', 40, 40, 0, 5), 0); // outside the font: nothing drawn
    EXPECT_EQ(Lit().size(), 8u + 2u + 8u);
}

TEST_F(Text, EmptyAndCentredText) {
    EXPECT_EQ(DrawText(50, 50, 0, 7, ""), 1);
    EXPECT_EQ(DrawTextCentred(50, 50, 0, 7, ""), 50);
    // Looks at all video memory, so it has to come before the first text that draws something.
    EXPECT_EQ(NonZeroBytes(), 0);
    // The result is the left edge: 15 / 2 rounds down to 7, so A starts at 153.
    EXPECT_EQ(DrawTextCentred(160, 10, 0, 7, "ABC"), 160 - 15 / 2);
    EXPECT_EQ(At(154, 10), 7); // the top pixel of A, one column in
    EXPECT_EQ(DrawTextOpaque(0, 100, 0, 7, 9, ""), 0);
}

TEST_F(Text, OpaqueTextPaintsEachCell) {
    EXPECT_EQ(DrawTextOpaque(21, 30, 0, 7, 9, "CA"), 21 + 2 + 4);
    // The scan takes in a margin around the 6 x 3 cell area to catch paint that spills over.
    for (int y = 28; y < 36; ++y)
        for (int x = 18; x < 30; ++x) {
            const bool cell = x >= 21 && x < 27 && y >= 30 && y < 33;
            const bool ink = (x == 21 && y == 31) || Lit().count({x, y}) != 0;
            if (!cell) {
                EXPECT_EQ(At(x, y), 0) << x << "," << y;
            } else {
                EXPECT_TRUE(At(x, y) == 9 || (ink && At(x, y) == 7)) << x << "," << y;
            }
        }
    EXPECT_EQ(At(21, 31), 7);
    EXPECT_EQ(At(22, 31), 9);
    // C advances by 2, so A starts at 23 and its top pixel is at 24.
    EXPECT_EQ(At(24, 30), 7); // A's top pixel
}

TEST_F(Text, FixedFontsAreEightWide) {
    SelectFont(0);
    EXPECT_EQ(CharWidth('A'), 8);
    EXPECT_EQ(CharWidth(200), 8);
    EXPECT_EQ(TextWidth("ab c"), 32);
    EXPECT_EQ(DrawTextOpaque(0, 0, 0, 7, 9, "x"), 8);
    EXPECT_EQ(At(0, 7), 9);
    EXPECT_EQ(At(0, 8), 0);
    SelectFont(1);
    EXPECT_EQ(DrawTextOpaque(0, 50, 0, 7, 9, "x"), 8);
    // Font 1 is 14 rows high: from y = 50 its cell ends at 63.
    EXPECT_EQ(At(7, 63), 9);
    EXPECT_EQ(At(7, 64), 0);
    SelectFont(2);
    EXPECT_EQ(CharWidth('B'), 9);
}

// The built-in font's header and advances are fixed; screen layouts depend on them.
TEST(GameFontTable, HeaderAndAdvances) {
    static const std::uint8_t advances[96] = {
        4, 2, 4, 6, 6, 6, 5, 3, 3, 3, 6, 6, 3, 6, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 4, 6, 4, 5,
        6, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 5, 5, 6, 5, 5, 5, 5, 5, 5, 4, 5, 5, 6, 5, 5, 5, 4, 4, 4, 4, 6,
        3, 5, 5, 5, 5, 5, 3, 5, 5, 2, 2, 5, 2, 6, 5, 5, 5, 5, 4, 6, 3, 5, 5, 6, 5, 5, 5, 4, 2, 3, 5, 4};
    EXPECT_EQ(GameFont[0], 32);
    EXPECT_EQ(GameFont[2], 6);
    EXPECT_EQ(GameFont[3], 0);
    SetMode(1, 320);
    InitText();
    RegisterFont(GameFont);
    SelectFont(2);
    for (int c = 32; c < 128; ++c) EXPECT_EQ(CharWidth(static_cast<std::uint8_t>(c)), advances[c - 32]) << c;
    EXPECT_EQ(TextWidth("A1"), 10);
    // A and 1 advance by 5 each, so the text starts at 160 - 10 / 2.
    EXPECT_EQ(DrawTextCentred(160, 100, 0, 15, "A1"), 155);
}
