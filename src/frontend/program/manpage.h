// The manual page and the word on files that --help ends with, both made from the option
// table, so the page and --help never disagree.
#pragma once

#include <string>

// Where the game's files are, as --help ends with it (plain text, lines under 80 columns).
std::string FilesHelp();

// The whole manual page drellvane(6) in man(7) markup; the build writes it with --manpage.
std::string ManualPage();
