// Text on the graphics screens: a registered proportional font (the game's own) or the two
// fixed 8-pixel fonts; characters set only their foreground pixels, in one colour. Strings
// are cut to 255 characters, as the game's texts are. Nothing here clips.
#pragma once

#include <cstdint>
#include <string_view>

// Fetches the fixed fonts; the current font becomes the 8 x 8 one.
void InitText();

// font: byte 0 first character, byte 2 height, byte 3 fixed width (0 proportional), glyphs from byte 4.
void RegisterFont(const std::uint8_t* font);

// 0 the 8 x 8 font, 1 the 8 x 14 font, 2 the registered font.
void SelectFont(std::uint8_t n);

std::uint8_t CharWidth(std::uint8_t c);
std::uint8_t DrawChar(std::uint8_t c, std::int16_t x, std::int16_t y, std::uint16_t page,
                      std::uint8_t colour);

// Returns the drawn width plus 1.
std::int16_t DrawText(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                      std::string_view s);
std::int16_t TextWidth(std::string_view s);

// Paints each character's cell (its advance x the font height) in background first; returns
// the x after the last character.
std::int16_t DrawTextOpaque(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                            std::uint8_t background, std::string_view s);

// Centred on x; returns the left x used.
std::int16_t DrawTextCentred(std::int16_t x, std::int16_t y, std::uint16_t page, std::uint8_t colour,
                             std::string_view s);
