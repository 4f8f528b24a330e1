// The menu machinery every graphic menu is built from: up to sixteen rectangular buttons
// drawn on BackgroundPage, a pointer worked by the mouse or the arrow keys, picks with a
// mouse button or Space, and the frame that every menu screen runs.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/modes.h"
#include "graphics/mouse.h"
#include "machine/runtime/array1.h"

constexpr int MaxButtons = 16;

struct MenuButton {
    std::string Label;
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Height = 0;
    std::int16_t Width = 0;
    std::int16_t State = 0; // 0 dim, 1 bright, 2 or more hidden
};

struct ButtonListRecord {
    std::int16_t ButtonCount = 0;
    Array1<MenuButton, MaxButtons> Button;
};

extern ButtonListRecord ButtonList;

// Menu screens are composed on the third page, behind the two display pages.
inline std::uint16_t BackgroundPage() {
    return FreeVideoOffset;
}

void ClearButtons();
void AddButton(const std::string& label, std::int16_t x, std::int16_t y, std::int16_t width,
               std::int16_t height, std::int16_t state);
// Draws every shown button on BackgroundPage: bright ones in `baseColour`, dim ones five below.
void DrawButtons(std::uint16_t baseColour);
// The lowest-numbered shown button under the pointer; 0 for none.
std::int16_t PickButton();
// Moves the pointer three pixels a frame by the arrow keys, kept within 0..310, 0..229.
void SteerPointerByKeys();

// Steps 1 and 2 of a menu frame: the typed key into LastKey (0 for none), the pointer steered.
void MenuFrameInput();
// Whether this frame asks for a pick: a mouse button held or Space typed.
bool PickWanted();
// The first half of a menu frame: the typed key into LastKey, the pointer steered, and the
// button picked this frame (mouse button held or Space typed), 0 for none.
std::int16_t MenuFrameRead();
// The click every pick makes.
void MenuClick();
// The second half: BackgroundPage to the hidden page, the pointer over it, page flip.
void MenuFrameShow();
// The pointer on the hidden page, then the page flip.
void ShowPointerAndFlip();
// Whether the frame loop goes on (the frame's key was not Esc).
bool MenuGoesOn();

// Fills (0, 0)..(320, 240) of a page with colour 0.
void ClearWholePage(std::uint16_t page);
