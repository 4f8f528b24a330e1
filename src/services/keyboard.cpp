/*
 * Tracks held keys beside the ordinary keystroke queue. Once installed, the handler records each
 * byte from the keyboard port and then calls the vector it replaced; the queue functions go
 * straight to the machine and leave KeyDown and LastScanCode alone. Removal puts the saved vector
 * back.
 */
#include "services/keyboard.h"

#include "machine/pc/input.h"

Array1<std::uint8_t, 256, 0> KeyDown;
std::uint8_t LastScanCode = 0;

namespace {
machine::KeyboardVector SavedVector = nullptr;
bool Installed = false;
} // namespace

const Array1<const char*, 70, 0> KeyNames = {{
    "BKSP",    "TAB",  "Q",    "W",     "E",      "R",    "T",      "Y",    "U",       "I",    // 14..23
    "O",       "P",    "[",    "]",     "RETURN", "CTRL", "A",      "S",    "D",       "F",    // 24..33
    "G",       "H",    "J",    "K",     "L",      ";",    "\"",     "`",    "SHFT(L)", "\\",   // 34..43
    "Z",       "X",    "C",    "V",     "B",      "N",    "M",      ",",    ".",       "/",    // 44..53
    "SHFT(R)", "PRT",  "ALT",  "SPACE", "CAPS",   "",     "",       "",     "",        "",     // 54..63
    "",        "",     "",     "",      "",       "NUM",  "SCROLL", "HOME", "UP",      "PGUP", // 64..73
    "-",       "LEFT", "CNTR", "RGHT",  "+",      "END",  "DOWN",   "PGDN", "INS",     "DEL",  // 74..83
}};

void KeyboardHandler() {
    const std::uint8_t b = machine::KeyboardPort();
    LastScanCode = b;
    // A release is the make code plus 0x80, so each byte sets its own entry and clears its
    // partner: 0x1E sets 0x1E and clears 0x9E, and 0x9E does the reverse.
    KeyDown[b] = 1;
    KeyDown[b ^ 0x80] = 0;
    // The BIOS's own routine runs next, as if the hardware had called it, and queues the
    // keystroke: menus and text entry keep working beside the held-key table.
    if (SavedVector) SavedVector();
}

void InstallKeyboardHandler() {
    // A second install would save KeyboardHandler as its own predecessor, and it would then call
    // itself without end.
    if (Installed) return;
    SavedVector = machine::GetKeyboardVector();
    machine::SetKeyboardVector(KeyboardHandler);
    Installed = true;
}

void RemoveKeyboardHandler() {
    if (!Installed) return;
    machine::SetKeyboardVector(SavedVector);
    SavedVector = nullptr;
    Installed = false;
}

bool KeyPressed() {
    return machine::KeyboardQueueReady();
}

std::uint8_t ReadKey() {
    return machine::KeyboardQueueRead().Char;
}

void FlushKeyboard() {
    machine::KeyboardQueueFlush();
}

std::string KeyName(int s) {
    if (s < 14 || s > 83) return {};
    return KeyNames[s - 14];
}
