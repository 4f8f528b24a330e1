// The keyboard as the game sees it: a table of held keys by scan code, kept by our own
// interrupt handler, and the ordinary keystroke queue for menus and text entry.
#pragma once

#include <cstdint>
#include <string>

#include "machine/array1.h"

// 1 while the key with make code m is held; the upper half mirrors releases.
extern Array1<std::uint8_t, 256, 0> KeyDown;
extern std::uint8_t LastScanCode;

void InstallKeyboardHandler();
void RemoveKeyboardHandler();

// True when a keystroke waits in the queue.
bool KeyPressed();
// Takes the next keystroke, waiting for one; 0 for keys without a character code.
std::uint8_t ReadKey();
// Discards every waiting keystroke.
void FlushKeyboard();

// Display name of scan code s (14..83); empty for any other code.
std::string KeyName(int s);
