// Where the game's files are on this machine. The game opens its files by their DOS names
// ("pal1.pal", "config.dat"); the machine maps each name to a path, one way for reading and
// one for writing, so an installed game reads its data from the installed tree and keeps the
// player's files in the player's own folder.
#pragma once

#include <string>

namespace machine {

// Decides the folders, before any file is opened; may be called again. `dataOption` is the
// folder given with --data (empty: none). `program` is argv[0], used only when the system
// cannot say where the running program lives.
//   --data DIR: DIR is the one folder for everything, as the game had on DOS.
//   otherwise:  read-only data from DataFolder(); the player's files in PlayerFolder().
// Until it is called, everything is in the current folder (the one-folder case).
void FoldersSetUp(const std::string& dataOption, const char* program);

// True when data and the player's files share one folder (--data, or FoldersSetUp not run).
bool OneFolder();

// The folder the game's read-only data files come from, as an absolute path: the current
// folder with --data (the machine changes to DIR at start); else share/drellvane beside the
// program's bin folder (an installed tree, wherever it was moved or unpacked); else data/
// beside the program (a build tree). When neither exists: the installed place, where the
// files should have been, so a message can name it.
std::string DataFolder();

// The folder of the files the player changes (settings, screenshots, demos): the current
// folder with --data; else $XDG_DATA_HOME/drellvane, by default ~/.local/share/drellvane.
// Made on first write.
std::string PlayerFolder();

// The path to read a game file from. A name with a folder in it is the user's own and is
// taken as it stands. A bare name is looked for in the player's folder first, then in the
// data folder, so a file the player has (config.dat) wins over the shipped one. Where no
// exact name is found, one that differs only in the case of its letters is taken, as on DOS.
// When the file is nowhere: its path in the data folder.
std::string ReadPath(const std::string& name);

// The path to write a game file to: a bare name goes to the player's folder, which is made
// (with its parents) when it is missing; a name with a folder stays as it is.
std::string WritePath(const std::string& name);

} // namespace machine
