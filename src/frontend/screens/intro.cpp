/*
 * Plays the pictures in a fixed order with blocking waits, then animates the scroller frame by
 * frame. Pictures are loaded onto BackgroundPage with the colours dark, copied to the visible page
 * and faded in; scroller frames are built on the hidden page and flipped. After the splash, a key
 * sets a skip flag that the later stages test, so the rest of the show falls through. IntroRun
 * records what was really reached.
 */
#include "frontend/screens/intro.h"

#include <cstring>
#include <vector>

#include "battle/state/state.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/screens.h"
#include "graphics/bitmaps.h"
#include "graphics/images.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "services/keyboard.h"

IntroRunRecord IntroRun;

namespace {

constexpr int ColourBytes = 255 * 3;

// Offset of colour c (1..255) in a raw buffer of colours 1..255.
constexpr int At(int c) {
    // Colour 1 starts at byte 0 and colour 255 at byte 762, the last three of the 765 bytes.
    return (c - 1) * 3;
}

// Waits up to `retraces` retraces; true when a keystroke cut the wait short.
bool WaitOrKey(int retraces) {
    for (int i = 0; i < retraces; ++i) {
        if (KeyPressed()) return true;
        WaitRetrace();
    }
    // Catches a key typed during the last retrace.
    return KeyPressed();
}

void ClearRows200(std::uint16_t page) {
    FillRect(0, 0, 320, 200, page, 0);
}

// With no logo image the page stays black, but the fades and the wait still run.
void ShowLogo(int n, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool& skip) {
    ClearRows200(VisiblePage);
    if (IntroLogos[n] != nullptr) DrawScaledMasked(x, y, w, h, VisiblePage, IntroLogos[n]);
    FadeIn(5);
    // Noted before FadeOut, which empties the keyboard queue and would lose the key. The flag is
    // only set here, never cleared.
    if (WaitOrKey(300)) skip = true;
    FadeOut(5);
}

std::int16_t S16(int v) {
    return static_cast<std::int16_t>(v);
}

// Scales the points in place: x = 10 becomes 150 and y = 10 becomes 40. ScrollerFrame then moves
// these same values left.
void PrepareScrollerShapes() {
    for (ScrollerRecord& r : ScrollerShapes)
        for (auto& p : r.Points) {
            p[0] = S16(p[0] * 4 + 110);
            p[1] = S16(p[1] * 4);
        }
}

void ScrollerFrame(int pass, std::uint8_t* a, std::uint8_t* b) {
    RotateIntroColours(a, b);
    CopyPage(BackgroundPage(), HiddenPage);
    for (ScrollerRecord& r : ScrollerShapes) {
        // The local array holds five points, so a count outside 0..5 is brought into range first.
        const int count = r.Count < 0 ? 0 : (r.Count > 5 ? 5 : r.Count);
        PolygonPoint points[5];
        for (int v = 0; v < count; ++v) {
            // One pixel left a frame, kept in the table so that the next frame goes on from here.
            r.Points[v][0] = S16(r.Points[v][0] - 1);
            points[v] = {r.Points[v][0], r.Points[v][1]};
        }
        // Shapes with fewer than three points move but are not drawn.
        if (count >= 3) FillPolygon(points, S16(count), 0, HiddenPage);
    }
    DrawLine(0, 0, 320, 0, 0, HiddenPage);
    struct PassLogo {
        int Pass, Logo;
        std::int16_t X, Y, W, H;
    };
    // Each row ties a logo to the pass that shows it: logo 3 during pass 2, logo 6 during pass 8.
    // Other passes show letters only.
    static constexpr PassLogo logos[] = {
        {2, 3, 62, 65, 196, 54}, {4, 4, 60, 70, 204, 36}, {6, 5, 68, 70, 176, 35}, {8, 6, 60, 70, 196, 15}};
    for (const PassLogo& l : logos)
        if (l.Pass == pass && IntroLogos[l.Logo] != nullptr)
            DrawScaledMasked(l.X, l.Y, l.W, l.H, HiddenPage, IntroLogos[l.Logo]);
    PutPaletteRaw(b, 255, 1);
    FlipPage(0, 0);
}

} // namespace

void RotateIntroColours(std::uint8_t* a, std::uint8_t* b) {
    // Colours 34..254 move down to 33..253 and the old colour 33 comes round to 254, a ring of 222
    // colours. Colours 1..32 and 255 keep what b held. Copying b back to a makes the next call go
    // one step further.
    std::memcpy(b + At(33), a + At(34), static_cast<std::size_t>(At(254) - At(33)));
    std::memcpy(b + At(254), a + At(33), 3);
    std::memcpy(a, b, ColourBytes);
}

void PlayIntro() {
    IntroRun = IntroRunRecord{};
    bool skip = false;

    LoadScreenImage("qox.dat");
    CopyPage(BackgroundPage(), VisiblePage);
    FadeIn(5);
    PlayEffect(14);
    IntroRun.Splash = true;
    WaitOrKey(250);
    FadeOut(5); // also empties the keyboard queue: the splash only shortens itself

    LoadScreenImage("back.dat");
    ++IntroRun.BackLoads;
    PrepareScrollerShapes();

    std::vector<std::uint8_t> a(ColourBytes), b(ColourBytes);
    // The colours go to the card so that they can be read back raw into b, then go dark again
    // before the first logo.
    PutPaletteDimmed(CurrentPalette, 255);
    GetPaletteRaw(b.data(), 255, 1);
    PutPaletteDimmed(CurrentPalette, 0);
    a = b;

    if (!skip) {
        IntroRun.Logo1 = true;
        ShowLogo(1, 90, 70, 148, 38, skip);
    }
    if (!skip) {
        IntroRun.Logo2 = true;
        ShowLogo(2, 73, 65, 172, 54, skip);
    }
    if (!skip) {
        IntroRun.Title = true;
        LoadScreenImage("title.dat");
        CopyPage(BackgroundPage(), VisiblePage);
        FadeIn(5);
        if (WaitOrKey(300)) skip = true;
        FadeOut(5);
    }

    // The title may have replaced the backdrop on BackgroundPage, which every scroller frame
    // copies, so it is loaded again.
    LoadScreenImage("back.dat");
    ++IntroRun.BackLoads;

    for (int pass = 1; pass <= ScrollerPasses; ++pass) {
        if (!skip) {
            for (int frame = 0; frame < ScrollerFrames; ++frame) {
                // The key is left in the queue, so the test after the loop sees it too and skips
                // the remaining passes.
                if (KeyPressed()) break;
                ScrollerFrame(pass, a.data(), b.data());
                ++IntroRun.PassFrames[pass];
            }
        }
        if (KeyPressed()) skip = true;
    }
}
