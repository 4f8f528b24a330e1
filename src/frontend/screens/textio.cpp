/*
 * Passes console output and input on to the machine layer and rebuilds the graphics set-up after a
 * text screen.
 */
#include "frontend/screens/textio.h"

#include "frontend/menus/gamepads.h"
#include "frontend/program/startup.h"
#include "graphics/modes.h"
#include "graphics/mouse.h"
#include "graphics/primitives.h"
#include "machine/pc/console.h"

void ConsoleWriteLine(const std::string& line) {
    machine::ConsoleWriteLine(line);
}

void ConsoleWrite(const std::string& text) {
    machine::ConsoleWrite(text);
}

std::string ConsoleReadLine() {
    // Lives until the function returns, so it covers the whole of the typing.
    const KeyboardOnlyScreen typing;
    return machine::ConsoleReadLine(255);
}

void ReturnToGraphics(std::int16_t clipBottom) {
    InitFonts();
    InitMouse();
    SetMode(1, 320);
    SetDoubleBuffer(241);
    SetStartAddress(0, 0);
    SetClipRect(0, 0, 80, clipBottom);
}
