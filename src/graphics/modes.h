// Display modes, pages and the retrace: the unchained 256-colour modes, the two pages and
// the off-screen store after them, the page flip and the retrace wait that paces the game.
#pragma once

#include <cstdint>

#include "machine/runtime/array1.h"

// The layer's one global record. SetMode clears it; the game reads VisiblePage, HiddenPage
// and FreeVideoOffset directly (aliases below).
struct VideoStateRecord {
    std::uint8_t InGraphics = 0; // 1 after an accepted SetMode
    std::uint8_t ErrorFlag = 0;  // 1 after a refused SetDoubleBuffer; nothing reads it
    std::uint16_t Mode = 0;
    std::uint16_t PhysWidth = 0;
    std::uint16_t PhysHeight = 0;
    std::uint16_t RowBytes = 0;     // bytes per logical row in each plane
    std::uint16_t LogicalWidth = 0; // RowBytes * 4 pixels
    std::uint16_t PageHeight = 0;
    std::uint16_t Page0Offset = 0;
    std::uint16_t Page1Offset = 0;
    std::uint16_t DoubleBuffered = 0;
    std::uint16_t VisiblePageIndex = 0;
    std::uint16_t VisiblePage = 0;
    std::uint16_t HiddenPage = 0;
    std::uint16_t FreeVideoOffset = 0; // first offset after the pages: the off-screen store
    std::uint16_t StartX = 0;
    std::uint16_t StartY = 0;
    std::uint16_t StartColumn = 0;
    std::int16_t ClipLeft = 0; // byte columns (4 pixels), inclusive
    std::int16_t ClipTop = 0;  // rows, inclusive
    std::int16_t ClipRight = 0;
    std::int16_t ClipBottom = 0;
    std::uint16_t VideoSegment = 0;
};

extern VideoStateRecord VideoState;

// The three values the game's own code reads, by their own names.
inline std::uint16_t& VisiblePage = VideoState.VisiblePage;
inline std::uint16_t& HiddenPage = VideoState.HiddenPage;
inline std::uint16_t& FreeVideoOffset = VideoState.FreeVideoOffset;

// Mode descriptions, 0..17: misc output byte (0 = leave it), N, N CRTC (index, value)
// pairs, then the visible width and height as little-endian words.
extern const Array1<const std::uint8_t*, 18, 0> ModeTable;

// Sets mode `mode` (0..17) with rows of at least logicalWidth pixels; clears every page.
// Returns InGraphics.
std::uint8_t SetMode(std::uint16_t mode, std::uint16_t logicalWidth);

// Splits video memory into two pages of at most pageHeight rows; returns rows per page.
std::uint16_t SetDoubleBuffer(std::int16_t pageHeight);

// Shows the visible page from pixel (x, y).
void SetStartAddress(std::int16_t x, std::int16_t y);

// Exchanges VisiblePage and HiddenPage and shows the new visible page from (x, y).
// Returns once the new page is on the screen (the start of a retrace).
void FlipPage(std::int16_t x, std::int16_t y);

// Returns at the start of the next vertical retrace.
void WaitRetrace();

// Back to the 80 x 25 text screen. Leaves VideoState alone.
void SetTextMode();
