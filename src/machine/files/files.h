// The game's files on the host: reading and writing them safely (here), where the game's DOS
// names are on this machine (folders.h), and PNG pictures (png.h).
//
// Files that come from outside the program (scripts, demos, settings, data files): opened
// and read with every error checked, and refused when they are not a regular file or are
// larger than their kind can sensibly be, so that a folder, a device or an endless pipe named
// as a file never hangs, crashes or eats the memory. And files written so that a crash or a
// power cut leaves the old or the new one, never half of one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace machine {

// Limits for each kind of outside file.
constexpr std::uint64_t ScriptFileLimit = 64ull << 20; // input scripts and demos
constexpr std::uint64_t DataFileLimit = 16ull << 20;   // the game's own data and settings files

// Opens `path` for reading as a stream. Null, with `error` saying why in a few words ("is a
// folder", "is not a regular file", "is larger than 64 MB", the system's reason), when the
// file cannot be opened or is refused. Never blocks, even on a pipe with nothing behind it.
std::FILE* OpenOutsideFile(const std::string& path, std::uint64_t limit, std::string& error);

// The whole of `path` into `bytes`; false (and `bytes` empty) as for OpenOutsideFile or when
// a read fails.
bool ReadOutsideFile(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& error);

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk, renames it over
// `path` and flushes the folder. False (with `error` set, the old file untouched and no
// temporary left) when any step fails.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);

// One line on standard error about a data file of the game that could not be loaded or is
// short ("drellvane: data file pal1.pal is short: ..."), once per file and problem in a run,
// so a screen drawn every frame does not repeat it.
void ReportDataFile(const std::string& name, const std::string& problem);

// A piece of outside text fit to quote in a message: at most 60 characters, control
// characters shown as '?', with its length said when it was cut.
std::string QuoteInput(const std::string& text);

} // namespace machine
