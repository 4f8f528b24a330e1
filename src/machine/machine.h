// The machine: the PC under the game, so that the game above it can be written as it was for
// DOS and knows nothing of the host. One folder for each thing it stands in for:
//   runtime/  the run-time's conventions: arithmetic, checked arrays, run-time errors, random
//   pc/       the PC's own parts: frame store, DAC and retrace (video), time, keyboard and
//             mouse events, text screen, sound card and music timer, memory stores
//   serial/   the COM ports: UARTs, interrupt controller, the lines behind them, the modem
//   ipx/      the IPX driver, stood in for over UDP multicast
//   net/      the host's descriptors and the TCP the serial lines travel on
//   files/    the game's files and folders on the host, PNG pictures
//   pads/     gamepads turned into key presses
//   sdl/      the window backend (picture, sound, pads); headless, none of it runs
// and here the machine as a whole (start, events at every wait, the end), its options and
// the input script. Each folder's headers are what the game may use; the headers in a
// detail/ folder are the machine's own and out of the game's reach (the build gives the
// libraries above only the public ones). The machine alone speaks to SDL and the operating
// system; nothing in it knows the game.
//
// This header: the machine as a whole, started once by the program entry from the options,
// taking in events at every wait, and ending the program.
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
