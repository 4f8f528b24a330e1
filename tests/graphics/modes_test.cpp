/*
 * Sets video modes and compares VideoState, the page offsets and the simulated card's registers
 * with worked-out values. The order is SetMode, which starts from a single page, then
 * SetDoubleBuffer, which splits the memory, then FlipPage or SetStartAddress to choose what is
 * shown. These calls share global state, so the tests begin by setting a mode or by dirtying the
 * memory that a mode set must clear.
 */
#include "graphics/modes.h"

#include <gtest/gtest.h>

#include "machine/pc/video.h"
#include "screen.h"

TEST(Modes, GameLayoutInBothModes) {
    struct Case {
        int Mode, PageRows, Requested;
        std::uint16_t Page1, Free, PhysHeight;
        machine::Display Display;
    };
    // A page offset is rows * 80: 241 * 80 = 19280, and free memory begins after two pages at
    // 38560. The request for 1000 rows is cut to 409, because 65535 / 80 = 819 rows must hold two
    // pages.
    const Case cases[] = {
        {1, 241, 241, 19280, 38560, 240, machine::Display::Graphics240},
        {0, 201, 201, 16080, 32160, 200, machine::Display::Graphics200},
        {1, 409, 1000, 409 * 80, 2 * 409 * 80, 240, machine::Display::Graphics240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Requested);
        SetMode(static_cast<std::uint16_t>(c.Mode), 320);
        EXPECT_EQ(VideoState.InGraphics, 1);
        EXPECT_EQ(VideoState.RowBytes, 80);
        EXPECT_EQ(VideoState.LogicalWidth, 320);
        EXPECT_EQ(VideoState.PageHeight, 65535 / 80);
        // Before double buffering, free memory starts right below the visible screen, at 240 * 80
        // = 19200 in mode 1.
        EXPECT_EQ(VideoState.FreeVideoOffset, 80 * c.PhysHeight);
        EXPECT_EQ(VideoState.PhysWidth, 320);
        EXPECT_EQ(VideoState.PhysHeight, c.PhysHeight);
        EXPECT_EQ(VideoState.VideoSegment, 0xA000);
        EXPECT_EQ(machine::Vga.Mode, c.Display);
        EXPECT_EQ(machine::Vga.RowBytes, 80);
        EXPECT_EQ(SetDoubleBuffer(static_cast<std::int16_t>(c.Requested)), c.PageRows);
        EXPECT_EQ(VideoState.PageHeight, c.PageRows);
        EXPECT_EQ(VisiblePage, 0);
        EXPECT_EQ(HiddenPage, c.Page1);
        EXPECT_EQ(VideoState.Page1Offset, c.Page1);
        EXPECT_EQ(FreeVideoOffset, c.Free);
        EXPECT_EQ(VideoState.DoubleBuffered, 1);
    }
}

TEST(Modes, NarrowLogicalWidthKeepsThePhysicalRow) {
    // 100 pixels is less than the screen's 320, so the row stays at 320 / 4 = 80 bytes.
    SetMode(0, 100);
    EXPECT_EQ(VideoState.RowBytes, 80);
    SetMode(1, 644); // cut to a multiple of 8 pixels
    EXPECT_EQ(VideoState.RowBytes, 160);
    EXPECT_EQ(VideoState.LogicalWidth, 640);
    // The clip is in bytes across, 640 / 4 = 160, and in rows down, 65535 / 160 = 409.
    EXPECT_EQ(VideoState.ClipRight, 160);
    EXPECT_EQ(VideoState.ClipBottom, 65535 / 160);
}

TEST(Modes, SecondDoubleBufferChangesNothing) {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    // Flipping first puts page 1 on show, so a second SetDoubleBuffer that reset the pages would
    // be noticed.
    FlipPage(0, 0);
    const VideoStateRecord before = VideoState;
    EXPECT_EQ(SetDoubleBuffer(100), 241);
    EXPECT_EQ(VideoState.ErrorFlag, 1);
    EXPECT_EQ(VideoState.PageHeight, before.PageHeight);
    EXPECT_EQ(VisiblePage, before.VisiblePage);
    EXPECT_EQ(HiddenPage, before.HiddenPage);
    EXPECT_EQ(FreeVideoOffset, before.FreeVideoOffset);
    // The error flag lasts only until the next successful call, here a flip.
    FlipPage(0, 0);
    EXPECT_EQ(VideoState.ErrorFlag, 0);
}

TEST(Modes, RefusedModeClearsTheStateAndLeavesTheDisplay) {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    // A mark in video memory: an accepted mode would wipe it.
    machine::Vga.Planes[2][500] = 9;
    // Modes run from 0 to 17, so 18 is the first one refused.
    EXPECT_EQ(SetMode(18, 320), 0);
    EXPECT_EQ(VideoState.InGraphics, 0);
    EXPECT_EQ(VideoState.RowBytes, 0);
    EXPECT_EQ(VideoState.DoubleBuffered, 0);
    EXPECT_EQ(VideoState.VideoSegment, 0xA000);
    EXPECT_EQ(machine::Vga.Planes[2][500], 9); // the display was not touched
    EXPECT_EQ(machine::Vga.Mode, machine::Display::Graphics240);
}

TEST(Modes, SetModeClearsAllOfVideoMemory) {
    // Marks the first, a middle and the last byte of each 64K plane, so a clear that stops at the
    // visible screen or one byte short fails.
    for (auto& plane : machine::Vga.Planes) plane[65535] = plane[0] = plane[30000] = 7;
    SetMode(0, 320);
    EXPECT_EQ(NonZeroBytes(), 0);
}

TEST(Modes, FlipPageSwapsPagesAndWaitsForARetrace) {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    SetStartAddress(0, 0);
    EXPECT_EQ(machine::Vga.StartAddress, 0);
    const std::uint32_t start = machine::RetraceCount();
    FlipPage(0, 0);
    EXPECT_EQ(VisiblePage, 19280);
    EXPECT_EQ(HiddenPage, 0);
    EXPECT_EQ(VideoState.VisiblePageIndex, 1);
    EXPECT_EQ(machine::Vga.StartAddress, 19280);
    FlipPage(0, 0);
    EXPECT_EQ(VisiblePage, 0);
    EXPECT_EQ(HiddenPage, 19280);
    EXPECT_EQ(machine::Vga.StartAddress, 0);
    // Each flip waits for at least one retrace. More may pass on a slow run, hence no exact count.
    EXPECT_GE(machine::RetraceCount() - start, 2u);
}

TEST(Modes, StartAddressAndPanningFollowThePixel) {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    FlipPage(7, 2); // shows page 1 from (7, 2)
    // Pixel 7 lies in byte 7 / 4 = 1 with 3 pixels left over, and panning counts two per pixel, so
    // 6. The address is 19280 + 160 + 1 = 19441.
    EXPECT_EQ(machine::Vga.StartAddress, 19280 + 2 * 80 + 1);
    EXPECT_EQ(machine::Vga.PelPanning, 6);
    EXPECT_EQ(VideoState.StartX, 7);
    EXPECT_EQ(VideoState.StartY, 2);
    EXPECT_EQ(VideoState.StartColumn, 1);
    SetMode(1, 320); // single page: the start is taken from page 0
    SetStartAddress(5, 1);
    EXPECT_EQ(machine::Vga.StartAddress, 80 + 1);
    EXPECT_EQ(machine::Vga.PelPanning, 2);
}

TEST(Modes, TextModeLeavesTheVideoState) {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    // Only the display changes. The page offsets and the graphics flag keep their old values, so
    // they cannot tell whether text is on show.
    SetTextMode();
    EXPECT_EQ(machine::Vga.Mode, machine::Display::Text);
    EXPECT_EQ(HiddenPage, 19280);
    EXPECT_EQ(VideoState.InGraphics, 1);
}

TEST(Modes, ModeTableSizes) {
    const int sizes[18][2] = {{320, 200}, {320, 240}, {360, 200}, {360, 240}, {376, 282}, {320, 400},
                              {320, 480}, {360, 400}, {360, 480}, {360, 360}, {376, 308}, {376, 564},
                              {256, 200}, {256, 240}, {256, 224}, {256, 256}, {360, 270}, {400, 300}};
    for (int m = 0; m < 18; ++m) {
        SCOPED_TRACE(m);
        // A logical width of 0 falls back to the physical one.
        SetMode(static_cast<std::uint16_t>(m), 0);
        EXPECT_EQ(VideoState.PhysWidth, sizes[m][0]);
        EXPECT_EQ(VideoState.PhysHeight, sizes[m][1]);
        // Rows are rounded down to 8 pixels, or 2 bytes: 376 / 8 * 2 = 94.
        EXPECT_EQ(VideoState.RowBytes, sizes[m][0] / 8 * 2);
    }
}
