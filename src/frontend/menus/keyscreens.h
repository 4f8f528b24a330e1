// The key screens: each of a player's six controls bound to a key, one after the other.
#pragma once

#include <cstdint>

// Waits for a keystroke and gives the highest-numbered key of 14..58 and 69..83 held at that
// moment; 0 when none of them is held.
std::uint8_t CaptureKey();
// False for 0 and for the turning, fire and forward keys of either player; the refusal is
// shown on the screen for a moment.
bool KeyAcceptable(std::uint8_t code);
// Whether a code may be bound at all: 14..58 or 69..83.
bool KeyCodeBindable(std::uint8_t code);

void DefineKeysPlayer1();
void DefineKeysPlayer2();
