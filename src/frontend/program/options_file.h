// drellvane.cfg: the machine options a player sets once, kept beside config.dat. One option
// a line, written as on the command line (quotes as a shell takes them, # comments, blank
// lines); the command line is read after it and overrides it.
#pragma once

#include <string>
#include <vector>

// Where the file is looked for, given the --data folder (empty: the player's folder, then the
// data folder).
std::string OptionsFilePath(const std::string& dataDir);

// Splits one line into words as a shell would: blanks part words; '...' keeps everything;
// "..." keeps everything but \" and \\; a backslash outside quotes keeps the next character;
// # at the start of a word begins a comment. False with `error` for an unclosed quote.
bool SplitOptionsLine(const std::string& line, std::vector<std::string>& words, std::string& error);
