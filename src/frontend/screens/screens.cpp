/*
 * Reads a screen image file into a zeroed buffer, sends its palette to the card and draws its
 * pixels on the free page, and prepares the banner that tops the menus. Both functions leave the
 * card dark with the colours in CurrentPalette, so a caller can finish its drawing unseen and then
 * fade in.
 */
#include "frontend/screens/screens.h"

#include <algorithm>
#include <vector>

#include "graphics/bitmaps.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "machine/files/files.h"
#include "machine/files/folders.h"

namespace {

// Two leading bytes that are not used, 256 x 3 palette bytes, then 320 x 200 = 64000 pixels from
// byte 770.
constexpr std::size_t ImageBytes = 64770;

} // namespace

void LoadScreenImage(const std::string& name) {
    // Whatever the file lacks stays 0: black colours and black pixels, never stale memory.
    std::vector<std::uint8_t> file(ImageBytes, 0);
    std::string bytes, why;
    if (!machine::ReadOutsideFile(machine::ReadPath(name), machine::DataFileLimit, bytes, why))
        machine::ReportDataFile(name, "cannot be read: " + why);
    else if (bytes.size() < ImageBytes)
        machine::ReportDataFile(name, "is short: " + std::to_string(bytes.size()) + " of " +
                                          std::to_string(ImageBytes) + " bytes");
    // Bytes beyond the image size are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), ImageBytes), file.begin());

    FillRect(0, 0, 320, 200, FreeVideoOffset, 0);
    for (int i = 0; i <= 255; ++i) {
        std::uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t v = file[2 + i * 3 + c];
            // Colour parts run from 0 to 63; a larger one becomes 0 instead of being limited to
            // 63.
            rgb[c] = v > 63 ? 0 : v;
        }
        SetColour(static_cast<std::uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
    // Must stand between setting the colours and dimming them, or CurrentPalette would capture the
    // wrong ones.
    GetPaletteBlock(CurrentPalette, 255, 1);
    PutPaletteDimmed(CurrentPalette, 0);

    // Two halves through one 160 x 200 buffer.
    std::vector<std::uint8_t> half(32002);
    // The image header is one byte each for width and height, and 320 would not fit in a byte,
    // hence the halves.
    half[0] = 160;
    half[1] = 200;
    for (int h = 0; h < 2; ++h) {
        // The file stores the left half whole, then the right: bytes 770..32769 and 32770..64769.
        std::copy(file.begin() + 770 + h * 32000, file.begin() + 770 + (h + 1) * 32000, half.begin() + 2);
        DrawScaled(static_cast<std::int16_t>(160 * h), 0, 160, 200, FreeVideoOffset, half.data());
    }
}

void DrawMenuBanner(const std::string&) {
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    FillRect(0, 0, 320, 240, FreeVideoOffset, 0);
    LoadPaletteFile("pal3.pal");
    PutPaletteDimmed(CurrentPalette, 0);
    DrawScaled(0, 0, 160, 48, FreeVideoOffset, TitleBannerLeft);
    DrawScaled(160, 0, 160, 48, FreeVideoOffset, TitleBannerRight);
}
