// Inside the browser's machine: what its C++ asks of the page (page.js and index.html), and
// what the page's listeners queued for it. Nothing outside src/machine/web includes this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::web {

// ---- The page's turn: the program sleeps while the page runs (its listeners, drawing and
// sound). The page counts the time waited, so that what the game itself takes of each frame
// can be told.
// Until the clock (TimeNanos) reaches `nanos`.
void WaitUntil(std::uint64_t nanos);
// Once, however short.
void PageTurn();

// ---- The canvas --------------------------------------------------------------------------
bool PageHasCanvas();
// Puts `width` x `height` RGBA pixels onto the canvas (which takes that size).
void CanvasPut(const std::uint8_t* rgba, int width, int height);
// Reads the canvas back (RGBA); false when it is not that size.
bool CanvasGet(std::uint8_t* rgba, int width, int height);
void AskFullScreen();

// ---- Events queued by the page's listeners ---------------------------------------------------
struct PageEvent {
    enum Type { KeyDown, KeyUp, MouseMove, MouseDown, MouseUp, Blur } Kind = Blur;
    char Code[32] = ""; // keys: KeyboardEvent.code
    int X = 0, Y = 0;   // mouse: position in the canvas as shown, in page pixels
    int Width = 0;      // the canvas as shown
    int Height = 0;
    int Button = 0; // 0 left, 1 right
};
bool NextPageEvent(PageEvent& event);

// ---- Files ------------------------------------------------------------------------------------
// The newest screenshot among the player's files offered as a download.
void OfferNewestShot();

// ---- Gamepads (page_pads.cpp) ----------------------------------------------------------
void PadsStart();
void PadsPoll();
void PadsStop();

// ---- Sound (page_sound.cpp) ------------------------------------------------------------
void SoundStart();

} // namespace machine::web
