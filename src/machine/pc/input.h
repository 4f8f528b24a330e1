// Keys and mouse as the PC's hardware delivered them.
//
// Keys arrive as scan code bytes (set 1: make code 01h..7Fh, release = make + 80h, E0h before
// the grey keys), one "keyboard interrupt" per byte: the machine puts the byte on the data
// port and calls the installed keyboard vector. The default vector is the BIOS's own, which
// turns presses into keystrokes (character code and scan code) for the keystroke queue.
// A handler installed by the game reads the port and chains to the vector it replaced.
//
// Events are taken in whenever the program waits (WaitRetrace, KeyboardQueue*, the console's
// line input), as interrupts would have been; nothing here runs on another thread.
//
// The mouse is kept in screen pixels. A driver-style event routine may be installed; it is
// called at intake for every movement or button change, as the mouse driver's handler was.
#pragma once

#include <cstdint>

namespace machine {

// ---- Keyboard controller -------------------------------------------------------------------

using KeyboardVector = void (*)();

// The byte of the interrupt being served (port 60h).
std::uint8_t KeyboardPort();
// The vector called for every byte; starts as BiosKeyboardInterrupt.
KeyboardVector GetKeyboardVector();
void SetKeyboardVector(KeyboardVector v);
// The BIOS's keyboard routine: queues the keystroke that goes with the byte being served.
void BiosKeyboardInterrupt();

// ---- BIOS keystroke queue ------------------------------------------------------------------

struct Keystroke {
    std::uint8_t Char = 0; // character code; 0 for keys without one (cursor, function keys)
    std::uint8_t Scan = 0; // make code
};

// Takes in waiting events, then reports whether a keystroke waits.
bool KeyboardQueueReady();
// Next keystroke, waiting (retrace by retrace) until there is one.
Keystroke KeyboardQueueRead();
// Discards every waiting keystroke.
void KeyboardQueueFlush();
// Number of keystrokes waiting (no intake).
int KeyboardQueueCount();
// The keystroke that waits first, without taking it or taking anything in; false when none.
bool KeyboardQueuePeek(Keystroke& k);

// ---- Event sources (backends, scripts, tests) ----------------------------------------------

// A key press or release by make code (1..127); grey keys set `extended`. A press also yields
// its keystroke (US layout, with the shift/ctrl/alt state of the keys held); a held key repeats
// after 500 ms, about 10 times a second, as the keyboard's typematic repeat.
void PostKey(std::uint8_t make, bool down, bool extended = false);
// The same for holder 1..7 instead of the keyboard (0): a gamepad pressing keys. A key is down
// while any holder holds it; only its last holder's release lifts it. A holder other than the
// keyboard types the key's plain character, whatever modifiers are held.
void PostKeyAs(int holder, std::uint8_t make, bool down, bool extended = false);
// A keystroke with a given character that no key press produces (queued at the next intake).
void PostKeystroke(std::uint8_t ch, std::uint8_t scan);
// The Pause key. A PC's sends E1 1D 45 E1 9D C5, press and release at once, which the BIOS
// kept for itself; here it gives no port bytes and queues the keystroke {0, PauseScan}, which
// no other key gives (45h after E1 is the keypad's Num Lock, a key without a keystroke).
constexpr std::uint8_t PauseScan = 0x45;
void PostPauseKey();
// Delivers everything posted so far (run by every wait; tests may call it directly).
void TakeInEvents();
// Whether the machine itself currently holds key `make` down (for the repeat and scripts).
bool KeyHeld(std::uint8_t make);

// ---- Mouse --------------------------------------------------------------------------------

struct MouseState {
    std::int16_t X = 0; // screen pixels
    std::int16_t Y = 0;
    std::uint16_t Buttons = 0; // bit 0 left, bit 1 right
};

// Whether a pointing device is there (the window: yes; headless: yes, moved by scripts).
bool MousePresent();
MouseState MouseRead();
// Moves the pointer (clamped to the range).
void MouseMoveTo(int x, int y);
// Limits the pointer to x1..x2, y1..y2 (screen pixels).
void MouseSetRange(int x1, int y1, int x2, int y2);

// Event routine: `events` bit 0 movement, bit 1 left press, bit 2 left release, bit 3 right
// press, bit 4 right release; `buttons` as MouseState; x, y in screen pixels.
using MouseEventRoutine = void (*)(std::uint16_t events, std::uint16_t buttons, std::int16_t x,
                                   std::int16_t y);
// Installs `routine` for the events in `mask` (0 or nullptr removes it).
void SetMouseEventRoutine(MouseEventRoutine routine, std::uint16_t mask);

// Event sources: pointer motion to (x, y) in screen pixels and button bits.
void PostMouse(int x, int y, std::uint16_t buttons);

} // namespace machine
