// The machine as a whole: started once by the program entry from the options, taking in
// events at every wait, and ending the program.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// Starts the chosen backend (window or headless), the clock, the memory stores and the
// environment. On failure prints one line saying why and returns false.
bool MachineStart();

// MachineStart's first step, which may be taken before it: reads the input script (its file
// names are where the user stood) and changes to the data folder. A bad script or folder
// ends the run with one line and exit code 2. Done once.
void EnterDataFolder();

// Takes in window events, scripted events and key and mouse events (every wait does this).
void TakeInAll();

// What closing the window (or `quit`, or the end of a headless script) does. It runs once,
// from inside a wait, and should end the program (the game's ShutDown). nullptr: closing is
// ignored, as while the program is already on its way out. The default ends the program.
using CloseHandler = void (*)();
void SetCloseHandler(CloseHandler handler);
// The handler now in place (null: none), so a screen can put its own in front for a while.
CloseHandler CurrentCloseHandler();
// Asks for the close to happen at the next intake.
void RequestClose();

// Whether the program runs in a window (false: headless).
bool InWindow();

// How often the window has lost the keyboard focus since the start (a script's "focus lost"
// counts too), so that a game can hold itself while the player is elsewhere.
std::uint32_t FocusLosses();
void NoteFocusLost();

// Writes the visible picture (graphics frame or text screen) as a PNG. False if it failed.
bool WriteScreenshot(const std::string& file);

// Releases the window and the card; the program is about to end. Safe more than once.
void MachineStop();

} // namespace machine
