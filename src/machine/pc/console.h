// The 80 x 25 text screen and the console on it. Everything written here also goes to
// standard output, so a headless run (or a log) reads like the screen did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

struct TextCell {
    std::uint8_t Char = ' ';
    std::uint8_t Attribute = 0x07; // low nibble foreground, high nibble background
};

extern TextCell TextScreen[TextRows][TextColumns];

// Writes at the cursor: '\n' starts a new line, '\r' returns to column 1, '\b' steps back;
// the screen scrolls up at the bottom.
void ConsoleWrite(std::string_view s);
void ConsoleWriteLine(std::string_view s = {});

// Reads one line with editing (Left, Right, Home, End, Backspace, Del; Esc clears the line)
// until Enter; at most maxLength characters. The finished line goes to standard output.
std::string ConsoleReadLine(std::size_t maxLength = 255);

void ConsoleClear();
// Cursor position, 1-based (column 1..80, row 1..25).
void ConsoleGotoXY(int column, int row);
int ConsoleWhereX();
int ConsoleWhereY();
void ConsoleSetAttribute(std::uint8_t attribute);
std::uint8_t ConsoleAttribute();
// Whether the text cursor is drawn (an underline at the cursor position).
void ConsoleShowCursor(bool show);

// The whole screen as lines of text (for tests and scripts), trailing blanks cut.
std::string ConsoleRow(int row);

// The 8 x 16 glyph of character c: 16 rows, bit 7 the leftmost pixel.
const std::uint8_t* ConsoleGlyph(std::uint8_t c);

} // namespace machine
