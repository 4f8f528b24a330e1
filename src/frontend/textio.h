// The text console as the front end uses it: whole lines out, one typed line in. Start-up
// messages, the first-run questions and the ship editors go through here.
#pragma once

#include <string>

// Writes `line` and ends the line.
void ConsoleWriteLine(const std::string& line);
// Writes `text` without ending the line.
void ConsoleWrite(const std::string& text);
// Reads one typed line (up to 255 characters) with the console's own editing.
std::string ConsoleReadLine();
