#include "graphics/palette.h"

#include "machine/pc/video.h"

namespace {

using machine::Vga;

// Start at the beginning of a vertical retrace, when DAC changes cannot tear the picture.
inline void RetraceWait() {
    machine::WaitRetrace();
}

// The DAC keeps six bits per component; the index register wraps after colour 255.
inline void WriteColour(std::uint32_t index, const std::uint8_t* rgb) {
    std::uint8_t* c = Vga.Dac[index & 0xFF];
    c[0] = rgb[0] & 0x3F;
    c[1] = rgb[1] & 0x3F;
    c[2] = rgb[2] & 0x3F;
}

inline void ReadColours(std::uint8_t* destination, std::uint16_t count, std::uint8_t first) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* c = Vga.Dac[(first + i) & 0xFF];
        destination[3 * i] = c[0];
        destination[3 * i + 1] = c[1];
        destination[3 * i + 2] = c[2];
    }
}

} // namespace

void GetPaletteBlock(PaletteBlock& destination, std::uint16_t count, std::uint8_t first) {
    // A block holds at most 255 colours; a larger count is cut rather than run past it.
    if (count > 255) count = 255;
    destination.First = first;
    destination.Count = static_cast<std::uint8_t>(count);
    RetraceWait();
    ReadColours(&destination.Colours[0][0], count, first);
}

void GetPaletteRaw(std::uint8_t* destination, std::uint16_t count, std::uint8_t first) {
    RetraceWait();
    ReadColours(destination, count, first);
}

void PutPaletteBlock(const PaletteBlock& block) {
    if (block.Count == 0) return;
    RetraceWait();
    for (std::uint32_t i = 0; i < block.Count; ++i) WriteColour(block.First + i, block.Colours[i]);
}

void PutPaletteRaw(const std::uint8_t* source, std::uint16_t count, std::uint8_t first) {
    if (count == 0) return;
    RetraceWait();
    for (std::uint32_t i = 0; i < count; ++i) WriteColour(first + i, source + 3 * i);
}

void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint8_t rgb[3] = {red, green, blue};
    WriteColour(index, rgb);
}

void PutPaletteDimmed(const PaletteBlock& block, std::uint8_t intensity) {
    const int reduction = (255 - intensity) & 0x7F;
    if (block.Count == 0) return;
    RetraceWait();
    for (std::uint32_t i = 0; i < block.Count; ++i) {
        std::uint8_t rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int v = block.Colours[i][k] - reduction;
            rgb[k] = static_cast<std::uint8_t>(v > 0 ? v : 0);
        }
        WriteColour(block.First + i, rgb);
        // A long palette is written in retrace time only: after every 41 colours, carry on
        // at once if the retrace is still in progress, else at the next one.
        if ((i + 1) % 41 == 0 && !machine::InRetrace()) machine::WaitRetrace();
    }
}
