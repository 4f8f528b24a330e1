// Inside the machine: what the pads share with the script and the window backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace machine::detail {

// A pad with motors behind it: how to make them run.
using PadRumbleRoute = void (*)(int pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms);
void PadSetRumbleRoute(int pad, PadRumbleRoute route);

// The lowest pad number that is not plugged in; 0 when all are.
int PadFreeNumber();

// One pad line of the input script: `pad N BUTTON down|up`, `pad N AXIS VALUE`, `pad N unplug`.
struct PadScriptLine {
    enum Kind { Button, Axis, Unplug } What = Button;
    int Pad = 1;
    int Index = 0; // PadButton or PadAxis
    int Value = 0; // button: 1 down, 0 up; axis: -32768..32767
};
// Reads the words after `pad`; false with the reason when they make no sense.
bool ParsePadScriptLine(const std::vector<std::string>& words, PadScriptLine& line, std::string& error);
// Carries out a script line. By default it moves a scripted pad, which is plugged in by its
// first line; a backend with devices of its own for the script (the window's virtual pads, for
// tests of the whole path through SDL) takes the lines instead.
void PadScript(const PadScriptLine& line);
using PadScriptRoute = void (*)(const PadScriptLine& line);
void PadSetScriptRoute(PadScriptRoute route);

// SDL's game controllers (sdl/pads.cpp), run by the window backend.
void PadsSdlStart();
// True when the event was a controller's.
bool PadsSdlEvent(const SDL_Event& event);
void PadsSdlStop();

} // namespace machine::detail
