/*
 * Draws and measures strings through one current font, the state that the drawing and width
 * functions share. InitText or SelectFont sets it; until then characters have no glyph and no
 * width. Each string function walks its text a character at a time, and the advance of one
 * character gives the x of the next. Pixels go straight into the video planes, four neighbouring
 * pixels to one offset.
 */
#include "graphics/text.h"

#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/pc/video.h"

namespace {

using machine::Vga;

// Fonts cover the codes from their first character up to 127; anything else is not drawn.
constexpr int LastCode = 127;

// The two fixed 8-pixel fonts, laid out as a video ROM keeps them (bit 7 the leftmost pixel,
// characters 0..127). They are made from the game's own glyphs: row for row in the 8 x 8
// cell, each row doubled in the 8 x 14 cell.
std::uint8_t Rom8x8[128 * 8];
std::uint8_t Rom8x14[128 * 14];

std::uint8_t Reversed[256]; // each byte with its bits in the opposite order

struct FontState {
    const std::uint8_t* Table = nullptr;
    std::uint8_t Height = 0;
    std::uint8_t Width = 0; // 0: proportional
    std::uint8_t First = 0;
    // True when bit 7 is the leftmost pixel: such rows are turned round first, as DrawChar wants
    // bit 0 leftmost.
    bool Reverse = false;
};

FontState Current;
FontState Registered;
// Null until the fixed fonts are built, which is how InitText and SelectFont know that work is
// still to do.
const std::uint8_t* RomFont8 = nullptr;
const std::uint8_t* RomFont14 = nullptr;

void BuildRomFonts() {
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            if (b & (1 << k)) r |= 0x80 >> k;
        Reversed[b] = static_cast<std::uint8_t>(r);
    }
    const std::uint8_t first = GameFont[0];
    // Six rows at most, starting at cell row 1: doubled, the last one ends at row 2 + 2 * 5 = 12,
    // inside the 14-row cell.
    const std::uint8_t height = GameFont[2] < 6 ? GameFont[2] : 6;
    const std::uint8_t stride = static_cast<std::uint8_t>(GameFont[2] + 1);
    for (int c = first; c <= LastCode && c - first < 96; ++c) {
        const std::uint8_t* glyph = GameFont + 4 + (c - first) * stride;
        for (int row = 0; row < height; ++row) {
            const std::uint8_t rom = Reversed[glyph[row]];
            Rom8x8[c * 8 + 1 + row] = rom;
            Rom8x14[c * 14 + 1 + 2 * row] = rom;
            Rom8x14[c * 14 + 2 + 2 * row] = rom;
        }
    }
}

// The glyph of c in the current font, or nullptr when the font has none.
inline const std::uint8_t* Glyph(std::uint8_t c) {
    // A code below First wraps to a large index and fails the range test: with First 32, code 10
    // gives 234, and 32 + 234 is past 127.
    const int index = static_cast<std::uint8_t>(c - Current.First);
    if (Current.Table == nullptr || Current.First + index > LastCode) return nullptr;
    // Only proportional glyphs carry a width byte after their rows.
    const int stride = Current.Width != 0 ? Current.Height : Current.Height + 1;
    return Current.Table + index * stride;
}

// Strings are the game's length-prefixed texts: at most 255 characters.
inline std::string_view Cut(std::string_view s) {
    return s.size() > 255 ? s.substr(0, 255) : s;
}

} // namespace

void InitText() {
    if (RomFont8 == nullptr) BuildRomFonts();
    RomFont8 = Rom8x8;
    RomFont14 = Rom8x14;
    Current.Table = RomFont8;
    Current.Height = 8;
    Current.Width = 8;
    Current.Reverse = true;
}

void RegisterFont(const std::uint8_t* font) {
    // Only the pointer is kept, so the font's bytes must outlive its use.
    Registered.Table = font + 4;
    Registered.Height = font[2];
    Registered.Width = font[3];
    Registered.First = font[0];
    Registered.Reverse = false;
}

void SelectFont(std::uint8_t n) {
    if (n == 2) {
        // This is a copy: a font registered later takes effect only when 2 is selected again.
        Current = Registered;
        return;
    }
    if (RomFont8 == nullptr) InitText();
    Current.First = 0;
    Current.Width = 8;
    Current.Reverse = true;
    Current.Table = n == 1 ? RomFont14 : RomFont8;
    Current.Height = n == 1 ? 14 : 8;
}

std::uint8_t CharWidth(std::uint8_t c) {
    if (Current.Width != 0) return Current.Width;
    const std::uint8_t* glyph = Glyph(c);
    return glyph != nullptr ? glyph[Current.Height] : 0;
}

std::uint8_t DrawChar(std::uint8_t c, std::int16_t x, std::int16_t y, std::uint16_t page,
                      std::uint8_t colour) {
    const std::uint8_t* glyph = Glyph(c);
    // A fixed font still advances over a code without a glyph; a proportional one returns 0 and
    // stays put.
    if (glyph == nullptr) return Current.Width;
    const std::int32_t rowBytes = VideoState.RowBytes;
    // The low two bits of x pick the plane, the rest the byte column. At x = 5 the row starts in
    // column 1 with s = 1, and a full row 0xFF becomes 0x1FE, giving the masks 0xE, 0xF and 0x1.
    const int s = x & 3;
    auto o = static_cast<std::uint16_t>(page + y * rowBytes + (x >> 2));
    for (int row = 0; row < Current.Height; ++row, o = static_cast<std::uint16_t>(o + rowBytes)) {
        std::uint8_t bits = glyph[row];
        if (Current.Reverse) bits = Reversed[bits];
        if (bits == 0) continue;
        // The row spread over three byte columns, four pixels (planes) each.
        const std::uint32_t v = static_cast<std::uint32_t>(bits) << s;
        for (int column = 0; column < 3; ++column) {
            const std::uint32_t mask = (v >> (4 * column)) & 0x0F;
            if (mask == 0) continue;
            const auto at = static_cast<std::uint16_t>(o + column);
            if (mask & 1) Vga.Planes[0][at] = colour;
            if (mask & 2) Vga.Planes[1][at] = colour;
            if (mask & 4) Vga.Planes[2][at] = colour;
            if (mask & 8) Vga.Planes[3][at] = colour;
        }
    }
    return Current.Width != 0 ? Current.Width : glyph[Current.Height];
}

std::int16_t DrawText(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                      std::string_view s) {
    std::int16_t at = x;
    for (const char ch : Cut(s))
        at = static_cast<std::int16_t>(at + DrawChar(static_cast<std::uint8_t>(ch), at, y, page, colour));
    return static_cast<std::int16_t>(at - x + 1);
}

std::int16_t TextWidth(std::string_view s) {
    std::int16_t width = 0;
    for (const char ch : Cut(s))
        width = static_cast<std::int16_t>(width + CharWidth(static_cast<std::uint8_t>(ch)));
    return width;
}

std::int16_t DrawTextOpaque(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                            std::uint8_t background, std::string_view s) {
    for (const char ch : Cut(s)) {
        const auto c = static_cast<std::uint8_t>(ch);
        // The background must go first or it would cover the glyph. CharWidth gives the same
        // advance as DrawChar, so neighbouring cells meet without gap or overlap.
        FillRect(x, y, static_cast<std::int16_t>(x + CharWidth(c)),
                 static_cast<std::int16_t>(y + Current.Height), page, background);
        x = static_cast<std::int16_t>(x + DrawChar(c, x, y, page, colour));
    }
    return x;
}

std::int16_t DrawTextCentred(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                             std::string_view s) {
    // Half the width rounds down: a text 7 pixels wide centred on 160 starts at 157.
    const auto left = static_cast<std::int16_t>(x - TextWidth(s) / 2);
    DrawText(left, y, page, colour, s);
    return left;
}
