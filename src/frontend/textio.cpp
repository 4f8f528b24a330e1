/*
 * Passes console lines to the machine layer, holding a KeyboardOnlyScreen for as long as a line is
 * being typed.
 */
#include "frontend/textio.h"

#include "frontend/gamepads.h"
#include "machine/pc/console.h"

void ConsoleWriteLine(const std::string& line) {
    machine::ConsoleWriteLine(line);
}

void ConsoleWrite(const std::string& text) {
    machine::ConsoleWrite(text);
}

std::string ConsoleReadLine() {
    const KeyboardOnlyScreen typing;
    return machine::ConsoleReadLine(255);
}
