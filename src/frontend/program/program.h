// The program entry and the command line that configures the machine under the game.
//
// The front-end folder is everything around the battle: start-up and shutdown, the settings
// files, the menus and the drivers of each kind of game, the editors and key screens, the
// intro, the fatal-error reporter, and the screens on which the link sessions' events are
// shown (linkscreen). It is the only folder that knows every other.
#pragma once

#include <string>
#include <vector>

// An option as --help and the manual page list it.
struct ListedOption {
    const char* Name;
    const char* Value; // "" when it takes none
    const char* Help;
};
// Every listed option, in the order of the table.
std::vector<ListedOption> ListedOptions();

// Reads the options into machine::Options. Returns -1 to go on, or the exit code to end
// with at once (0 after --help or --version, 2 after a bad option, with `message` saying why).
int ParseCommandLine(int argc, char** argv, std::string& message);

// The whole program: never returns normally.
int ProgramMain(int argc, char** argv);
