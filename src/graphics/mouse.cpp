#include "graphics/mouse.h"

#include "graphics/modes.h"
#include "machine/pc/input.h"

std::uint16_t MouseX = 0;
std::uint16_t MouseY = 0;
std::uint16_t MouseButtons = 0;
std::uint16_t MouseInstalled = 0;
std::uint16_t MouseButtonCount = 0;
std::uint8_t MouseBusy = 0;
std::uint16_t MouseHidden = 0;
std::uint16_t CursorSaveOffset = 0;

namespace {

// The machine reports the pointer in screen pixels; the driver's x unit is half a pixel.
void FromMachine(std::uint16_t events, std::uint16_t buttons, std::int16_t x, std::int16_t y) {
    MouseEventHandler(events, buttons, static_cast<std::uint16_t>(x * 2), static_cast<std::uint16_t>(y));
}

// The driver calls; without a driver (no successful reset) they have no effect.
bool DriverThere() {
    return MouseButtonCount != 0;
}

void DriverSetRange(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (DriverThere()) machine::MouseSetRange(x1 / 2, y1, x2 / 2, y2);
}

void DriverMoveTo(std::int32_t x, std::int32_t y) {
    if (DriverThere()) machine::MouseMoveTo(x / 2, y);
}

} // namespace

std::uint16_t InitMouse() {
    MouseBusy = 0;
    MouseHidden = 0;
    CursorSaveOffset = 0;
    MouseX = MouseY = MouseButtons = 0;
    MouseInstalled = 0;
    if (MouseButtonCount == 0) {
        if (!machine::MousePresent()) return 0;
        MouseButtonCount = 2;
    }
    MouseInstalled = 1;
    CursorSaveOffset = VideoState.FreeVideoOffset;
    VideoState.FreeVideoOffset = static_cast<std::uint16_t>(VideoState.FreeVideoOffset + 42);
    MouseHidden = 1; // the machine draws no cursor of its own
    DriverSetRange(0, 0, 2 * VideoState.PhysWidth, VideoState.PhysHeight);
    const machine::MouseState now = machine::MouseRead();
    MouseY = static_cast<std::uint16_t>(now.Y);
    MouseX = static_cast<std::uint16_t>(static_cast<std::uint16_t>(now.X * 2) / 2);
    machine::SetMouseEventRoutine(FromMachine, 0x1F);
    return MouseInstalled;
}

void SetMouseWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    DriverSetRange(2 * x1, y1, 2 * x2, y2);
}

void PositionMouse(std::int16_t x, std::int16_t y) {
    // The handler runs only when the machine takes in events, never inside this call, so
    // the flag is always clear here; it is still held so the handler drops what overlaps.
    MouseX = static_cast<std::uint16_t>(x);
    MouseY = static_cast<std::uint16_t>(y);
    MouseBusy = 1;
    DriverMoveTo(2 * x, y);
    MouseBusy = 0;
}

void RemoveMouse() {
    if (MouseInstalled == 0) return;
    machine::SetMouseEventRoutine(nullptr, 0);
    MouseInstalled = 0;
}

void MouseEventHandler(std::uint16_t events, std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
    if (MouseBusy == 1) return;
    MouseBusy = 1;
    MouseButtons = buttons;
    if (events & 1) {
        MouseX = static_cast<std::uint16_t>(x / 2);
        MouseY = y;
    }
    MouseBusy = 0;
}
