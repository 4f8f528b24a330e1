// The keyboard as the game sees it: a table of held keys by scan code, kept by our own
// interrupt handler, and the ordinary keystroke queue for menus and text entry.
#pragma once

#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

// 1 while the key with make code m is held; the upper half mirrors releases.
extern Array1<std::uint8_t, 256, 0> KeyDown;
extern std::uint8_t LastScanCode;

void InstallKeyboardHandler();
void RemoveKeyboardHandler();
// The keyboard interrupt routine: notes the byte in KeyDown, then hands the interrupt on.
void KeyboardHandler();

// True when a keystroke waits in the queue.
bool KeyPressed();
// Takes the next keystroke, waiting for one; 0 for keys without a character code.
std::uint8_t ReadKey();
// Discards every waiting keystroke.
void FlushKeyboard();

// Display names of the scan codes 14..83: the name of s is KeyNames[s - 14]. The function
// keys F1..F10 (59..68) have empty names: they cannot be bound.
extern const Array1<const char*, 70, 0> KeyNames;

// Display name of scan code s (14..83); empty for any other code.
std::string KeyName(int s);
