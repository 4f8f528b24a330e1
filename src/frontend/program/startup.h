// The program's spine: everything before the main menu (StartUp) and everything after it
// (ShutDown), in their fixed order.
#pragma once

// True from the program's start until the first graphics mode is set: start-up progress
// lines are printed only while it holds.
extern bool StartupConsole;
// True while the network game's socket is open; ShutDown closes it.
extern bool NetworkSocketOpen;

// Whether the folder the game reads its data from is its data folder (holds any of its data
// files); when it is not, names the first file it needs on standard error, with how to point
// the game at its data (--data DIR), and gives false: the run must end before anything is
// written.
bool DataFilesPresent();

void StartUp();
// StartUp's step 2: the nine ShipImageBlocks, or the "too little memory" message and the end
// of the program (exit code 0) when they cannot all be had.
void ReserveShipImageBlocks();
// Undoes StartUp in order, prints the farewell, saves the settings, ends with `exitCode`.
[[noreturn]] void ShutDown(int exitCode = 0);
// The end of the program with `exitCode` (0 or a failure of the run's purpose, such as a
// check that found a difference), once everything has been undone.
[[noreturn]] void EndProgram(int exitCode);

// The fonts for graphics screens: the fixed fonts, the game's own font registered and chosen.
void InitFonts();

// What closing the window does: ShutDown once the settings have been read (so they are
// saved), before that a quiet end that saves nothing.
void CloseWindowRequested();
