// The PC's own parts under the game: the video card (here), time (clock.h), the keyboard and
// mouse as their interrupts deliver them (input.h), the text screen and console (console.h),
// the sound card and music timer (audio.h), extended and expanded memory (memory.h). Each is
// a model in memory; a backend (the window, or none headless) shows and hears it.
//
// The video card under the game: a software frame store with the VGA's unchained geometry
// (four planes of 64 KiB, byte offsets, map mask and read map), a 256-entry DAC of 6-bit
// components, and the CRTC start address and pel panning that choose what the screen shows.
// The graphics layer writes into this store exactly as it would into video memory; at every
// retrace the backend shows the picture at the start address through the DAC.
#pragma once

#include <cstdint>

namespace machine {

enum class Display : std::uint8_t {
    Text,        // the 80 x 25 text screen
    Graphics200, // 320 x 200, 70 Hz
    Graphics240, // 320 x 240, 60 Hz
};

struct VideoCard {
    std::uint8_t Planes[4][65536];
    std::uint8_t Dac[256][3];       // red, green, blue, 0..63 each
    std::uint8_t MapMask = 0x0F;    // planes that writes go to (bits 0..3)
    std::uint8_t ReadMap = 0;       // plane that reads come from
    std::uint16_t StartAddress = 0; // byte offset of the top-left pixel shown
    std::uint8_t PelPanning = 0;    // 0, 2, 4 or 6: pixel shift of the first column / 2
    std::uint16_t RowBytes = 80;    // bytes per logical row in each plane
    Display Mode = Display::Text;
};

extern VideoCard Vga;

// Writes `value` at window offset `offset` into every plane enabled in the map mask.
inline void VgaWrite(std::uint16_t offset, std::uint8_t value) {
    const std::uint8_t m = Vga.MapMask;
    if (m & 1) Vga.Planes[0][offset] = value;
    if (m & 2) Vga.Planes[1][offset] = value;
    if (m & 4) Vga.Planes[2][offset] = value;
    if (m & 8) Vga.Planes[3][offset] = value;
}

// Reads window offset `offset` from the plane chosen by the read map.
inline std::uint8_t VgaRead(std::uint16_t offset) {
    return Vga.Planes[Vga.ReadMap & 3][offset];
}

// Switches what the screen shows (mode set). Graphics modes clear nothing by themselves;
// the text mode clears the text screen, as the BIOS's mode set does.
void SetDisplay(Display mode);

// Returns at the start of the next vertical retrace (60 Hz in 320 x 240, 70 Hz otherwise).
// Events that arrived meanwhile are taken in; the frame at the start address is shown: at
// once when the start address changed since it was last shown (a page flip), else when the
// retrace begins.
void WaitRetrace();

// Whether a vertical retrace is in progress right now (Input Status 1, bit 3).
bool InRetrace();

// Retraces since the program started.
std::uint32_t RetraceCount();

// Renders the visible picture (graphics: through the DAC; text: the text screen) as RGB
// pixels, 8 bits per component. Returns the size in `width` and `height`.
// `rgb` must hold 640 x 400 x 3 bytes (the largest picture: the text screen).
void RenderVisible(std::uint8_t* rgb, int& width, int& height);

// The same as 32-bit 0xAARRGGBB pixels, `pitch` pixels per row (at least 640).
void RenderVisibleArgb(std::uint32_t* pixels, int pitch, int& width, int& height);

// The visible picture as palette indices, `width` bytes per row (`pixels` must hold 640 x 400),
// with the colours they stand for, 8 bits per component: the DAC's 256 in graphics, the
// sixteen text colours on the text screen. `colours` is the number of entries given.
void RenderVisibleIndexed(std::uint8_t* pixels, int& width, int& height, std::uint8_t palette[256][3],
                          int& colours);

} // namespace machine
