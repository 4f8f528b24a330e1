/*
 * Prepares ship pictures turned to 100 headings before a battle, so that showing one later takes a
 * memory move instead of a rotation. LoadingScreen has TurnShipFrame build a class's frames in the
 * work buffer of sprite 81 and store them in the class's extended-memory block; FetchShipFrame
 * brings one back into that buffer. The buffer and the XmsMoveData record are shared, so a frame
 * must be used before another is turned or fetched. ShipCard animates the unturned picture, sprite
 * 80.
 */
#include "battle/view/shipimages.h"

#include "battle/io/input.h"

#include <string>

#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "graphics/bitmaps.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"
#include "services/keyboard.h"
#include "services/settings.h"
#include "services/xms.h"

Array1<bool, 9> FramesMade;
Array1<bool, 9> InBattle;

namespace {

// Frame f of a class lies at f x 3138 in the class's block.
std::uint32_t FrameOffset(int f) {
    return static_cast<std::uint32_t>(f) * ShipImageBytes;
}

} // namespace

int FrameAngle(int f) {
    // Frame 0 is turned by 90 degrees and frame 75 by 360, which is not wrapped; frame 76 comes to
    // 363.6, rounds to 364 and wraps to 4.
    int a = Round(f * 3.6 + 90);
    if (a > 360) a -= 360;
    return a;
}

int FrameForHeading(int heading) {
    // Headings 0 to 3 share frame 0 and 4 begins frame 1; 359 gives 99, the last frame. 360 would
    // give 100, so a heading must stay below it.
    return Trunc(heading / 3.6);
}

void TurnShipFrame(int c, int f) {
    AssignShipImage(c, 80);
    const int a = FrameAngle(f);
    const std::int16_t cs = CosTable(a);
    const std::int16_t sn = SinTable(a);
    const std::uint8_t* centre = PixelPointer[80];
    const std::uint8_t* picture = SpriteImage[80];
    std::uint8_t* out = ShipWorkBuffer(80) + 2;
    // The walk is kept in 16 bits, as the pictures were made for.
    auto w16 = [](int x) { return static_cast<std::int16_t>(x); };
    // Starts 28 steps back along both axes of the turned square, so that output row 28, column 27
    // reads the picture's centre, byte 3242 (2 size bytes + 40 x 80 + 40).
    std::int16_t u = w16(-28 * cs - 28 * sn);
    std::int16_t v = w16(28 * sn - 28 * cs);
    for (int r = 0; r < 56; ++r) {
        const std::int16_t u0 = u;
        const std::int16_t v0 = v;
        for (int j = 0; j < 56; ++j) {
            u = w16(u + cs);
            v = w16(v - sn);
            const std::ptrdiff_t at = (centre - picture) + Div(v, 500) * 80 + Div(u, 500);
            // The walk never leaves the 80 x 80 picture; the check only guards the store.
            out[r * 56 + j] = (at >= 2 && at < 2 + 80 * 80) ? picture[at] : 0;
        }
        // The next row begins one step from the saved row start, at right angles to the walk along
        // a row.
        u = w16(u0 + sn);
        v = w16(v0 + cs);
    }
    XmsMoveData = XmsMoveRecord{};
    XmsMoveData.Length = ShipImageBytes;
    XmsMoveData.SourceHandle = 0;
    XmsMoveData.SourceAddress = ShipWorkBuffer(80);
    XmsMoveData.DestHandle = ShipImageBlocks[c];
    XmsMoveData.DestOffset = FrameOffset(f);
    // An even length inside a block held since start-up: the move does not fail.
    XmsMove(XmsMoveData);
}

void FetchShipFrame(int c, int f) {
    // A buffer already held is kept, and sprite 80 may then still be another class's picture. The
    // move replaces the buffer's two size bytes along with its pixels.
    if (ShipWorkBuffer(80) == nullptr) AssignShipImage(c, 80);
    XmsMoveData = XmsMoveRecord{};
    XmsMoveData.Length = ShipImageBytes;
    XmsMoveData.SourceHandle = ShipImageBlocks[c];
    XmsMoveData.SourceOffset = FrameOffset(f);
    XmsMoveData.DestHandle = 0;
    XmsMoveData.DestAddress = ShipWorkBuffer(80);
    XmsMove(XmsMoveData);
}

int LoadingPercent(int k, int f, int n) {
    // Frame 50 of the second of two classes gives (100 + 50) / 2 = 75; the last frame gives 99.
    // The divisor is at least 1, so n = 0 does not divide by zero.
    return Div((k - 1) * 100 + f, n < 1 ? 1 : n);
}

void FlyLoadingStars() {
    for (int k = 1; k <= StarCount; ++k) {
        StarPoint& s = BattleState.Star[k];
        // Positions are hundredths of a pixel, with the centre at (160, 120): X 18000 gains 2000 /
        // 20 = 100, one column, and the farther out a star is, the faster it flies.
        s.X = s.X + Div(s.X - 16000, 20);
        s.Y = s.Y + Div(s.Y - 12000, 20);
        if (s.X < 0 || s.Y < 0 || s.X > 32000 || s.Y > 24000) {
            s.X = machine::Random(32000);
            s.Y = machine::Random(24000);
        }
        const auto x = static_cast<std::int16_t>(Div(s.X, 100));
        const auto y = static_cast<std::int16_t>(Div(s.Y, 100));
        // Only on black: the flight passes behind the screen's texts and pictures.
        if (x < 320 && y < 240 && GetPixel(x, y, HiddenPage) == 0)
            PutPixel(x, y, HiddenPage, static_cast<std::uint8_t>(k % 16));
    }
}

void LoadingScreen() {
    DrawTextCentred(160, 230, FreeVideoOffset, 15, "LOADING -    %");
    int n = 0;
    for (int c = 1; c <= 9; ++c)
        if (InBattle[c] && !FramesMade[c]) ++n;
    int k = 0;
    for (int c = 1; c <= 9; ++c) {
        if (!InBattle[c] || FramesMade[c]) continue;
        ++k;
        FramesMade[c] = true;
        for (int f = 0; f < ShipFramesPerClass; ++f) {
            TurnShipFrame(c, f);
            CopyPage(FreeVideoOffset, HiddenPage);
            FlyLoadingStars();
            DrawText(174, 230, HiddenPage, 15, std::to_string(LoadingPercent(k, f, n)));
            FlipPage(0, 0);
            // Keys pressed during loading are dropped so that they cannot end the wait below. When
            // no class needs frames, this is not reached and a key already waiting ends the wait
            // at once.
            FlushKeyboard();
            if (BattleLink.Idle) BattleLink.Idle();
        }
    }
    FillRect(0, 220, 320, 240, FreeVideoOffset, 0);
    while (!KeyPressed()) {
        CopyPage(FreeVideoOffset, HiddenPage);
        FlyLoadingStars();
        DrawTextCentred(160, 230, HiddenPage, 15, "Press any key to commence combat");
        FlipPage(0, 0);
        if (BattleLink.Idle) BattleLink.Idle();
    }
}

void ShipCard(int c) {
    if (c < 1 || c > 9) return;
    LoadPaletteFile("pal1.pal");
    FillRect(0, 0, 320, 240, FreeVideoOffset, 0);
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    const ShipClassRow& row = ShipClassTable[c];
    DrawTextCentred(160, 10, FreeVideoOffset, static_cast<std::uint8_t>(row.TextColour - 2),
                    Settings.ShipName[c] + " " + row.TypeWord);
    DrawText(30, 140, FreeVideoOffset, row.TextColour, std::string("Class     - ") + row.ClassName);
    DrawText(30, 160, FreeVideoOffset, row.TextColour, std::string("Armaments - ") + row.Armament);
    DrawText(30, 180, FreeVideoOffset, row.TextColour, std::string("Special   - ") + row.Special);
    DrawText(195, 25, FreeVideoOffset, row.TextColour, "Homeworld");
    AssignShipImage(c, 80);
    const int h = row.Homeworld;
    for (int k = 1; k <= 10; ++k) {
        CopyPage(FreeVideoOffset, HiddenPage);
        // The growing picture stays centred on (100, 90): 8 x 8 at (96, 86) for k = 1, 80 x 80 at
        // (60, 50) for k = 10. Meanwhile the homeworld slides down from row -32 to row 40.
        DrawScaled(static_cast<std::int16_t>(100 - 4 * k), static_cast<std::int16_t>(90 - 4 * k),
                   static_cast<std::int16_t>(8 * k), static_cast<std::int16_t>(8 * k), HiddenPage,
                   SpriteImage[80]);
        if (SpriteImage[3 * h + 27] != nullptr)
            PutMaskedPlanarClipXY(170, static_cast<std::int16_t>(8 * k - 40), HiddenPage,
                                  SpriteImage[3 * h + 27]);
        FlipPage(0, 0);
    }
    CopyPage(VisiblePage, FreeVideoOffset);
}

void ForgetShipFrames() {
    for (int c = 1; c <= 9; ++c) FramesMade[c] = false;
}
