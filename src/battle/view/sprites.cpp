/*
 * Keeps the table of numbered sprites and the palette behind the screen fades. PrepareSprite
 * enters built-in pictures under 1 to 56, while AssignShipImage ties a ship picture to a work
 * buffer under the next number, which the ship image code fills. LoadPaletteFile sets the card's
 * colours and copies them to CurrentPalette; FadeOut and FadeIn send dimmed versions of that copy
 * to the card without changing it, so a palette must be loaded before a fade can show its colours.
 */
#include "battle/view/sprites.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "battle/state/state.h"
#include "graphics/bitmaps.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "machine/runtime/arith.h"
#include "services/keyboard.h"

Array1<std::int32_t, SpriteNumbers> SpriteWidth;
Array1<std::int32_t, SpriteNumbers> SpriteHeight;
Array1<const std::uint8_t*, SpriteNumbers> SpriteImage;
Array1<const std::uint8_t*, SpriteNumbers> PixelPointer;
PaletteBlock CurrentPalette;

namespace {

// The 56 x 56 buffers of AssignShipImage, by the sprite number they belong to.
Array1<std::unique_ptr<std::uint8_t[]>, SpriteNumbers> WorkBuffers;
// Built-in pictures already converted: converting twice would scramble them.
Array1<bool, 56> Prepared;

} // namespace

void PrepareSprite(int n) {
    if (n < 1 || n > 56) return;
    std::uint8_t* picture = BuiltinSprites[n];
    if (picture == nullptr) return;
    SpriteWidth[n] = picture[0];
    SpriteHeight[n] = picture[1];
    if (!Prepared[n]) {
        const std::size_t size = static_cast<std::size_t>(picture[0]) * picture[1] + 2;
        std::vector<std::uint8_t> buffer(size);
        // The conversion writes to a separate buffer because it reorders the pixels; the result
        // replaces the picture only when the call returns 0.
        if (LinearToPlanar(picture, buffer.data()) == 0) std::copy(buffer.begin(), buffer.end(), picture);
        Prepared[n] = true;
    }
    SpriteImage[n] = picture;
}

// Pointers taken earlier from ShipWorkBuffer or sprite n + 1 are dead after this call, even for
// the same class, and must be fetched again. Numbers out of range leave everything as it was.
void AssignShipImage(int shipClass, int n) {
    if (n < 1 || n + 1 > SpriteNumbers || shipClass < 1 || shipClass > 9) return;
    if (SpriteWidth[n + 1] * SpriteHeight[n + 1] > 0) WorkBuffers[n + 1].reset();
    SpriteWidth[n + 1] = 56;
    SpriteHeight[n + 1] = 56;
    // Pixels are left as they come: every turned frame writes all 3136 of them.
    WorkBuffers[n + 1].reset(new std::uint8_t[56 * 56 + 2]);
    WorkBuffers[n + 1][0] = 56;
    WorkBuffers[n + 1][1] = 56;
    SpriteImage[n + 1] = WorkBuffers[n + 1].get();
    SpriteImage[n] = ShipPictures[shipClass];
    PixelPointer[n] = ShipPictures[shipClass] + 2 + 40 * 80 + 40;
    PixelPointer[n + 1] = WorkBuffers[n + 1].get() + 2;
}

std::uint8_t* ShipWorkBuffer(int n) {
    // Takes the picture's number, not the buffer's: 80 gives the buffer of sprite 81. Null until
    // AssignShipImage has run for n, which FetchShipFrame uses as its test.
    return WorkBuffers[n + 1].get();
}

int ShipWorkBuffersHeld() {
    int held = 0;
    for (const auto& b : WorkBuffers)
        if (b) ++held;
    return held;
}

void LoadPaletteFile(const std::string& name) {
    std::string bytes, why;
    const bool read = machine::ReadOutsideFile(machine::ReadPath(name), machine::DataFileLimit, bytes, why);
    if (!read) machine::ReportDataFile(name, "cannot be read: " + why);
    std::istringstream in(bytes);
    std::string line;
    int values = 0;
    auto next = [&]() -> std::uint8_t {
        if (!in || !std::getline(in, line)) return 0;
        ++values;
        // The low 8 bits go to the card as they are.
        return static_cast<std::uint8_t>(std::strtol(line.c_str(), nullptr, 10));
    };
    for (int i = 0; i <= 255; ++i) {
        // Three separate statements, since C++ does not fix the order in which a call's arguments
        // are evaluated and the lines must be taken as red, green, blue.
        const std::uint8_t r = next();
        const std::uint8_t g = next();
        const std::uint8_t b = next();
        SetColour(static_cast<std::uint8_t>(i), r, g, b);
    }
    if (read && values < 768)
        machine::ReportDataFile(name, "is short: " + std::to_string(values) + " of 768 values");
    // Must follow the loop, so that the copy the fades work from holds the new colours.
    GetPaletteBlock(CurrentPalette, 255, 1);
}

std::vector<std::uint8_t> FadeOutIntensities(int step) {
    std::vector<std::uint8_t> out;
    if (step < 1) return out;
    const int n = Div(255, step);
    // The fade stops at about three quarters: step 10 gives n = 25 and low = 19, so 250, 240 and
    // so on to 190. The black comes from FadeOut clearing the pages, and the card's colours stay
    // dimmed until they are written again.
    const int low = Round(0.75 * n);
    for (int k = n; k >= low; --k) out.push_back(static_cast<std::uint8_t>(k * step));
    return out;
}

std::vector<std::uint8_t> FadeInIntensities(int step) {
    std::vector<std::uint8_t> out{0};
    if (step < 1) step = 255;
    const int n = Div(255, step);
    for (int k = Round(0.75 * n); k <= n; ++k) out.push_back(static_cast<std::uint8_t>(k * step));
    // Ends at full strength whatever the step: with step 10 the loop stops at 250, which would
    // leave the colours slightly dim.
    out.push_back(255);
    return out;
}

void FadeOut(int step) {
    for (std::uint8_t i : FadeOutIntensities(step)) PutPaletteDimmed(CurrentPalette, i);
    FillRect(0, 0, 320, 200, VisiblePage, 0);
    FillRect(0, 0, 320, 200, HiddenPage, 0);
    FlushKeyboard();
}

void FadeIn(int step) {
    PlayEffect(3);
    for (std::uint8_t i : FadeInIntensities(step)) PutPaletteDimmed(CurrentPalette, i);
}
