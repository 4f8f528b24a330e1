// The gamepads, which the game never sees: each stands in for a second keyboard. The backend
// that reads the real pads (sdl/pads.cpp) and the input script share detail/backend.h.
//
// Gamepads as the machine sees them: up to four pads, each turned into key presses.
//
// A pad knows nothing of what its keys mean. Whoever runs the program tells the machine which
// key each of a pad's controls stands for (PadSetKeys), and the machine presses that key while
// the control is held, as a second keyboard would, beside the real one: a key stays down while
// the keyboard or any pad holds it.
//
// Pads come from SDL's game controllers in the window (plugged in and out while the program
// runs: the first one is pad 1, the next pad 2) and from the input script in both backends.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

constexpr int MaxPads = 4;

// What a pad's buttons and left stick amount to. Up, Down, Left and Right are the D-pad and the
// stick together (the stick past its dead zone).
enum class PadControl : int {
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
};
constexpr int PadControls = 12;

struct PadKey {
    std::uint8_t Make = 0; // make code 1..127; 0: the control presses nothing
    bool Extended = false; // a grey key, sent after E0
};

struct PadKeys {
    PadKey Key[PadControls];
    PadKey& operator[](PadControl c) { return Key[static_cast<int>(c)]; }
    const PadKey& operator[](PadControl c) const { return Key[static_cast<int>(c)]; }
};

// The keys pad 1..MaxPads stands for from now on. Keys held under the old ones are let go; a
// direction still held presses its new key at once, a button still held only at its next press
// (so a held fire button does not become a held Space in the menu that follows).
void PadSetKeys(int pad, const PadKeys& keys);
PadKeys PadGetKeys(int pad);

// Whether pad 1..MaxPads is plugged in (scripted pads: from their first script line on).
bool PadPresent(int pad);

// A rumble of `ms` milliseconds at the two motors' strengths, where the pad has motors (a
// scripted pad, which has none, writes the request to standard error). Does nothing with
// --no-rumble, or when the pad is not there.
void PadRumble(int pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms);

// The last rumble asked of a pad and how many were asked (tests, and scripted pads, which have
// no motors to show it).
struct PadRumbleRecord {
    int Count = 0;
    std::uint16_t Low = 0, High = 0;
    std::uint32_t Ms = 0;
};
PadRumbleRecord PadLastRumble(int pad);

// ---- Event sources (backends, scripts, tests) ---------------------------------------------

// Buttons and axes as SDL's game-controller interface names them.
enum class PadButton : int {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    DpUp,
    DpDown,
    DpLeft,
    DpRight,
};
constexpr int PadButtons = 12;
enum class PadAxis : int { LeftX, LeftY };
constexpr int PadAxes = 2;

bool PadButtonNamed(const std::string& name, PadButton& button);
bool PadAxisNamed(const std::string& name, PadAxis& axis);
const char* PadButtonName(PadButton button);
const char* PadAxisName(PadAxis axis);

// The stick counts as pushed from this far off centre and as let go again below the second
// value, so a stick resting near the edge does not flicker.
constexpr int PadStickPush = 12000;
constexpr int PadStickLetGo = 8000;

// Plugged in or out: a pad going away lets go of every key it held.
void PostPadPresent(int pad, bool present);
void PostPadButton(int pad, PadButton button, bool down);
void PostPadAxis(int pad, PadAxis axis, int value); // -32768..32767

} // namespace machine
