/*
 * Keeps one list of buttons for the current screen and runs the steps of a menu frame. A screen
 * fills the list and has DrawButtons paint it on BackgroundPage; from then on each frame reads
 * input, looks for a pick, copies that page to the hidden one, adds the pointer and flips. A
 * changed button state therefore shows only after DrawButtons has run again. MenuFrameInput must
 * come before PickWanted and MenuGoesOn, which read the LastKey it sets.
 */
#include "frontend/screens/menus.h"

#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "graphics/bitmaps.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"

ButtonListRecord ButtonList;

void ClearButtons() {
    ButtonList.ButtonCount = 0;
}

// Buttons are numbered from 1 in the order they are added, and PickButton gives back that number,
// so the order of the calls matters to the screen that acts on it.
void AddButton(const std::string& label, std::int16_t x, std::int16_t y, std::int16_t width,
               std::int16_t height, std::int16_t state) {
    if (ButtonList.ButtonCount >= MaxButtons) return; // no screen adds more; never write past the list
    ButtonList.ButtonCount = static_cast<std::int16_t>(ButtonList.ButtonCount + 1);
    MenuButton& b = ButtonList.Button[ButtonList.ButtonCount];
    b.Label = label.substr(0, 255);
    b.Left = x;
    b.Top = y;
    b.Width = width;
    b.Height = height;
    b.State = state;
}

namespace {

std::int16_t S16(int v) {
    return static_cast<std::int16_t>(v);
}

void Line(int x1, int y1, int x2, int y2, std::uint16_t page) {
    DrawLine(S16(x1), S16(y1), S16(x2), S16(y2), 0, page);
}

} // namespace

void DrawButtons(std::uint16_t baseColour) {
    const std::uint16_t page = BackgroundPage();
    for (int i = 1; i <= ButtonList.ButtonCount; ++i) {
        const MenuButton& b = ButtonList.Button[i];
        if (b.State >= 2) continue;
        const int x = b.Left, y = b.Top, w = b.Width, h = b.Height;
        // With a base colour of 8, a bright button gets 8 + 5 - 5 = 8 and a dim one 8 + 0 - 5 = 3.
        const auto colour = static_cast<std::uint8_t>(baseColour + 5 * b.State - 5);
        // The extra 1 takes in column x + w and row y + h, which PickButton also counts as part of
        // the button.
        FillRect(S16(x), S16(y), S16(x + w + 1), S16(y + h + 1), page, colour);
        // Rounded corners: two short strokes and the pixel inside each corner in black.
        Line(x, y, x + 4, y, page);
        Line(x, y, x, y + 4, page);
        PutPixel(S16(x + 1), S16(y + 1), page, 0);
        Line(x + w, y, x + w - 4, y, page);
        Line(x + w, y, x + w, y + 4, page);
        PutPixel(S16(x + w - 1), S16(y + 1), page, 0);
        Line(x, y + h, x + 4, y + h, page);
        Line(x, y + h, x, y + h - 4, page);
        PutPixel(S16(x + 1), S16(y + h - 1), page, 0);
        Line(x + w, y + h, x + w - 4, y + h, page);
        Line(x + w, y + h, x + w, y + h - 4, page);
        PutPixel(S16(x + w - 1), S16(y + h - 1), page, 0);
        const int t = TextWidth(b.Label);
        // Centres the label: a 40-pixel text on a 100-pixel button starts 50 - 20 = 30 pixels from
        // its left edge.
        DrawText(S16(x + w / 2 - t / 2), S16(y + h / 2 - 2), page, 0, b.Label);
        SelectFont(2);
    }
}

std::int16_t PickButton() {
    const int mx = MouseX, my = MouseY;
    std::int16_t hit = 0;
    // Counting down lets a lower number overwrite a higher one. Neighbours can share an edge: of
    // buttons spanning 100..140 and 140..180, a pointer at 140 picks the first.
    for (int i = ButtonList.ButtonCount; i >= 1; --i) {
        const MenuButton& b = ButtonList.Button[i];
        if (b.State < 2 && b.Left <= mx && mx <= b.Left + b.Width && b.Top <= my && my <= b.Top + b.Height)
            hit = static_cast<std::int16_t>(i);
    }
    return hit;
}

void SteerPointerByKeys() {
    int dx = 0, dy = 0;
    // These are held keys, not typed ones, so the pointer glides. With opposite keys held, the
    // later test wins: right over left, down over up.
    if (KeyDown[75]) dx = -3;
    if (KeyDown[77]) dx = 3;
    if (KeyDown[72]) dy = -3;
    if (KeyDown[80]) dy = 3;
    // Signed arithmetic lets the position go below zero before it is limited: 1 - 3 gives -2,
    // which becomes 0.
    int x = static_cast<std::int16_t>(MouseX) + dx;
    int y = static_cast<std::int16_t>(MouseY) + dy;
    x = x < 0 ? 0 : (x > 310 ? 310 : x);
    y = y < 0 ? 0 : (y > 229 ? 229 : y);
    PositionMouse(S16(x), S16(y));
}

void MenuFrameInput() {
    // Cleared first, so a key counts for one frame only. At most one key is taken a frame.
    BattleState.LastKey = 0;
    if (KeyPressed()) BattleState.LastKey = ReadKey();
    SteerPointerByKeys();
}

bool PickWanted() {
    return MouseButtons != 0 || BattleState.LastKey == 32;
}

// The pointer is steered before the pick is looked up, so the pick uses the position this frame
// will show.
std::int16_t MenuFrameRead() {
    MenuFrameInput();
    return PickWanted() ? PickButton() : std::int16_t{0};
}

void MenuClick() {
    PlayEffect(4);
}

void MenuFrameShow() {
    // Copying the whole background also wipes the pointer an earlier frame left on this page.
    CopyPage(BackgroundPage(), HiddenPage);
    ShowPointerAndFlip();
}

void ShowPointerAndFlip() {
    // Without the pointer image the page still flips, so the menu keeps running.
    if (SpriteImage[26] != nullptr)
        PutMaskedPlanarClipY(S16(MouseX), S16(MouseY), HiddenPage, SpriteImage[26]);
    FlipPage(0, 0);
}

bool MenuGoesOn() {
    return BattleState.LastKey != 27;
}

void ClearWholePage(std::uint16_t page) {
    FillRect(0, 0, 320, 240, page, 0);
}
