// The text console as the front end uses it: whole lines out, one typed line in, and the way
// back to the menus' graphics. Start-up messages, the first-run questions, the ship editors
// and the link sessions' screens go through here.
#pragma once

#include <cstdint>
#include <string>

// Writes `line` and ends the line.
void ConsoleWriteLine(const std::string& line);
// Writes `text` without ending the line.
void ConsoleWrite(const std::string& text);
// Reads one typed line (up to 255 characters) with the console's own editing.
std::string ConsoleReadLine();

// Back from the text screen: fonts, mouse, the 320 x 240 mode and its pages, clipped below at
// `clipBottom`.
void ReturnToGraphics(std::int16_t clipBottom);
