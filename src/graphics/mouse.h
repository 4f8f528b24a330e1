// The mouse for the menus: the driver reset, its range and position in screen pixels, and
// an event handler that keeps the pointer position and buttons in three variables. Nothing
// is drawn here; the menus draw their own pointer. The driver counts x in half pixels, so
// every x sent to it is doubled and every x received from it halved.
#pragma once

#include <cstdint>

extern std::uint16_t MouseX;       // pointer x in screen pixels
extern std::uint16_t MouseY;       // pointer y in screen pixels
extern std::uint16_t MouseButtons; // bit 0 left, bit 1 right
extern std::uint16_t MouseInstalled;
extern std::uint16_t MouseButtonCount; // from the first successful driver reset
extern std::uint8_t MouseBusy;         // 1 while the handler or PositionMouse updates the variables
extern std::uint16_t MouseHidden;      // the driver's own cursor is never shown
extern std::uint16_t CursorSaveOffset; // 42 bytes of the off-screen store

// Non-zero if a mouse driver is present. Reserves 42 bytes at FreeVideoOffset.
std::uint16_t InitMouse();

// Limits the pointer to x1..x2, y1..y2 in screen pixels.
void SetMouseWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// Moves the pointer and sets MouseX and MouseY at once.
void PositionMouse(std::int16_t x, std::int16_t y);

// Stops the driver calling the event handler.
void RemoveMouse();

// The driver's event call: events (bit 0 movement), button state, x in driver units
// (half pixels), y.
void MouseEventHandler(std::uint16_t events, std::uint16_t buttons, std::uint16_t x, std::uint16_t y);
