#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "battle/state/state.h"
#include "battle/steps/shipsystems.h"
#include "battle/steps/weapons.h"
#include "battle/view/display.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/pc/video.h"
#include "setup_fixture.h"

namespace {

class BattleView : public ::testing::Test {
  protected:
    void SetUp() override {
        InitBattleScreen();
        SetClipRect(0, 0, 79, 199);
        for (int o = 1; o <= 25; ++o) {
            ObjectTable[o].Class = 0;
            ObjectTable[o].Target = 0;
            ObjectTable[o].Cloaked = false;
            ObjectTable[o].SpecialOn = false;
        }
        BattleState = BattleStateRecord{};
        BattleState.LocalSlot = 1;
        BattleState.GameKind = OnePlayer;
        BattleState.Zoom = 1;
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        // These draw, whatever the tests before left (the battle fixtures turn drawing off).
        DrawingBefore = BattleDrawing;
        BattleDrawing = true;
    }
    void TearDown() override { BattleDrawing = DrawingBefore; }
    bool DrawingBefore = true;
    static int Pixel(int x, int y) {
        return GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), HiddenPage);
    }
    static int CountColour(int x1, int y1, int x2, int y2, int colour) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += Pixel(x, y) == colour;
        return n;
    }
    static int CountNonZero(int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += Pixel(x, y) != 0;
        return n;
    }
};

} // namespace

TEST_F(BattleView, ScreenPositionsTruncateThenDivideByZoom) {
    struct Case {
        int zoom;
        double x;
        std::int32_t camera;
        std::int32_t screen;
    };
    const Case cases[] = {
        {1, 1100.9, 1000, 100}, {2, 1100.9, 1000, 50},
        {4, 1103.0, 1000, 25},  {2, 998.5, 1000, 0}, // trunc(-1.5) = -1, div 2 = 0 toward zero
        {4, 990.0, 1000, -2},                        // -10 div 4 = -2
    };
    for (const Case& c : cases) {
        BattleState.Zoom = static_cast<std::uint16_t>(c.zoom);
        BattleState.CameraX = c.camera;
        EXPECT_EQ(ScreenX(c.x), c.screen) << c.zoom << " " << c.x;
    }
    ObjectTable[3].X = 1100;
    ObjectTable[3].Y = 600;
    BattleState.CameraX = 1000;
    BattleState.CameraY = 500;
    const int corner[3][2] = {{72, 72}, {36, 36}, {18, 18}}; // 100/z - 28/z
    int i = 0;
    for (int zoom : {1, 2, 4}) {
        BattleState.Zoom = static_cast<std::uint16_t>(zoom);
        EXPECT_EQ(ShipCornerX(3), corner[i][0]);
        EXPECT_EQ(ShipCornerY(3), corner[i][1]);
        ++i;
    }
}

TEST_F(BattleView, ProjectilesUseTheirImageSetSizeAndStayOffTheEdges) {
    ObjectTable[2].Class = 9; // image set 4
    for (int zoom : {1, 2, 4}) {
        BattleState.Zoom = static_cast<std::uint16_t>(zoom);
        EXPECT_EQ(ProjectileSprite(2), 12 - 2 + (zoom * 2) / 3);
    }
    ObjectTable[2].Class = 1; // image set 1: 8 x 5 at zoom 1
    BattleState.Zoom = 1;
    BattleState.CameraX = 0;
    BattleState.CameraY = 0;
    Projectile& p = ObjectTable[2].Projectiles[1];
    p.Life = 10;
    struct Case {
        double x, y;
        bool drawn;
    };
    const Case cases[] = {{100, 100, true},  {2, 2, true},      {317, 197, true},
                          {1.9, 100, false}, {318, 100, false}, {100, 198, false}};
    for (const Case& c : cases) {
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        p.X = c.x;
        p.Y = c.y;
        DrawProjectile(2, 1);
        const int sx = static_cast<int>(c.x), sy = static_cast<int>(c.y);
        EXPECT_EQ(CountNonZero(sx - 2, sy - 2, sx + 6, sy + 3) > 0, c.drawn) << c.x << "," << c.y;
    }
}

// A shot that strikes a planet is spent there, but only a ship stops it being drawn: it
// shows at the point of impact for that one frame. A shot that strikes a ship is not drawn.
TEST_F(BattleView, ShotSpentOnAPlanetIsStillDrawnThatFrame) {
    const bool drawing = BattleDrawing;
    BattleDrawing = true;
    BattleState.CameraX = 6900;
    BattleState.CameraY = 2400;
    ObjectTable[17].Class = 1; // Earth, at 7000, 2500
    ObjectTable[17].Hull = 50;
    ObjectTable[2].Class = 1;
    ObjectTable[2].X = 0;
    ObjectTable[2].Y = 0;
    ObjectTable[2].NearestHome = 1;
    Projectile& p = ObjectTable[2].Projectiles[1];
    p = Projectile{};
    p.X = 6970;
    p.Y = 2500;
    p.Heading = 0;
    p.Speed = 9; // to 6979: 21 units from Earth's centre
    p.Life = 10;
    FlyProjectiles();
    EXPECT_EQ(p.Life, 0);
    EXPECT_EQ(ObjectTable[17].Hull, 49);
    EXPECT_GT(CountNonZero(79 - 2, 100 - 2, 79 + 6, 100 + 3), 0);

    FillRect(0, 0, 320, 240, HiddenPage, 0);
    ObjectTable[17].Class = 0; // no planet: the same flight into a ship instead
    ObjectTable[3].Class = 2;
    ObjectTable[3].Controller = HostilePilot;
    ObjectTable[3].DeathTimer = 0;
    ObjectTable[3].X = 6980;
    ObjectTable[3].Y = 2500;
    ObjectTable[3].Hull = 100;
    ObjectTable[3].PilotMode = 3;
    p.X = 6970;
    p.Y = 2500;
    p.Life = 10;
    FlyProjectiles();
    EXPECT_EQ(p.Life, 0);
    EXPECT_EQ(ObjectTable[3].Hull, 85);
    EXPECT_EQ(CountNonZero(79 - 2, 100 - 2, 79 + 6, 100 + 3), 0);
    BattleDrawing = drawing;
}

TEST_F(BattleView, ShipImageShrinksWithZoomAndCloakHidesIt) {
    ObjectTable[1].Class = 1;
    ObjectTable[1].Heading = 270;
    ForgetShipFrames();
    InBattle[1] = true;
    for (int f = 0; f < 100; ++f) TurnShipFrame(1, f);
    BattleState.CameraX = 0;
    BattleState.CameraY = 0;
    ObjectTable[1].X = 160;
    ObjectTable[1].Y = 100;
    for (int zoom : {1, 2, 4}) {
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        BattleState.Zoom = static_cast<std::uint16_t>(zoom);
        CaptureShipImage(1);
        DrawShip(1);
        const int x0 = ShipCornerX(1), y0 = ShipCornerY(1);
        const int size = 56 / zoom;
        EXPECT_GT(CountNonZero(x0, y0, x0 + size, y0 + size), 0) << zoom;
        EXPECT_EQ(CountNonZero(0, 0, 320, 200) - CountNonZero(x0, y0, x0 + size, y0 + size), 0) << zoom;
    }
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    ObjectTable[1].Cloaked = true;
    CaptureShipImage(1);
    DrawShip(1);
    EXPECT_EQ(CountNonZero(0, 0, 320, 200), 0);
}

// At zoom 1 a ship shows exactly its class's frame for its heading, as turned into the store;
// two classes drawn in one frame each show their own.
TEST_F(BattleView, ShipsShowTheirOwnClassesFrameForTheirHeading) {
    struct Case {
        int slot, shipClass, heading, frame;
        double x;
    };
    const Case cases[] = {{2, 2, 90, 25, 100}, {3, 6, 359, 99, 220}};
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Case& c : cases) {
        TurnShipFrame(c.shipClass, c.frame);
        const std::uint8_t* w = ShipWorkBuffer(80);
        frames.emplace_back(w, w + ShipFrameBytes);
        ObjectTable[c.slot].Class = static_cast<std::uint8_t>(c.shipClass);
        ObjectTable[c.slot].Heading = static_cast<std::int16_t>(c.heading);
        ObjectTable[c.slot].X = c.x;
        ObjectTable[c.slot].Y = 100;
    }
    for (const Case& c : cases) {
        CaptureShipImage(c.slot);
        DrawShip(c.slot);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int x0 = ShipCornerX(cases[i].slot), y0 = ShipCornerY(cases[i].slot);
        int lit = 0;
        for (int r = 0; r < 56; ++r)
            for (int j = 0; j < 56; ++j) {
                const int want = frames[i][2 + r * 56 + j];
                ASSERT_EQ(Pixel(x0 + j, y0 + r), want) << "slot " << cases[i].slot << " at " << j << "," << r;
                lit += want != 0;
            }
        EXPECT_GT(lit, 100) << "slot " << cases[i].slot;
    }
}

// A warping ship leaves a streak of its image along the jump, and its own image lies on top
// of the streak, where the ship was when the frame began.
TEST_F(BattleView, WarpStreakLiesUnderTheShipsOwnImage) {
    TurnShipFrame(8, 0);
    const std::uint8_t* w = ShipWorkBuffer(80);
    const std::vector<std::uint8_t> frame(w, w + ShipFrameBytes);
    BattleObject& o = ObjectTable[2];
    o.Class = 8;
    o.Heading = 0; // the jump runs to the right
    o.X = 60;
    o.Y = 100;
    o.SpecialOn = true;
    const int x0 = ShipCornerX(2), y0 = ShipCornerY(2);
    // As the frame does it: capture, jump (drawing the streak), then the ship's own image.
    CaptureShipImage(2);
    WarpJump(2);
    DrawShip(2);
    EXPECT_DOUBLE_EQ(o.X, 260); // the jump itself: 200 units along the heading
    int lit = 0;
    for (int r = 0; r < 56; ++r)
        for (int j = 0; j < 56; ++j) {
            const int want = frame[2 + r * 56 + j];
            if (want == 0) continue;
            ASSERT_EQ(Pixel(x0 + j, y0 + r), want) << j << "," << r;
            ++lit;
        }
    EXPECT_GT(lit, 100);
    EXPECT_GT(CountNonZero(x0 + 56, y0, x0 + 256, y0 + 56), 0) << "no streak behind the jump";
}

TEST_F(BattleView, ShipMarkersClampToTheEdgeMarker) {
    ObjectTable[1].Class = 1;
    ObjectTable[1].Target = 2;
    ObjectTable[2].Class = 2;
    ObjectTable[2].Controller = HostilePilot;
    BattleState.CameraX = 0;
    BattleState.CameraY = 0;
    // As in the frame: the ship is drawn first, and its marker goes where its image went.
    auto drawShipThenMarker = [] {
        CaptureShipImage(2);
        DrawShip(2);
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        DrawTargetMarker(2);
    };
    // On screen: the hostile marker of zoom 1 (sprite 17, 56 x 54) at the image corner.
    ObjectTable[2].X = 100;
    ObjectTable[2].Y = 100;
    drawShipThenMarker();
    EXPECT_GT(CountNonZero(72, 72, 72 + 56, 72 + 54), 0);
    EXPECT_EQ(CountNonZero(0, 0, 320, 200) - CountNonZero(72, 72, 72 + 56, 72 + 54), 0);
    // A ship that moves after it was drawn (a warp jump, a rebirth) keeps its marker where
    // its image is.
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    ObjectTable[2].X = 200;
    DrawTargetMarker(2);
    EXPECT_EQ(CountNonZero(0, 0, 320, 200) - CountNonZero(72, 72, 72 + 56, 72 + 54), 0);
    EXPECT_GT(CountNonZero(72, 72, 72 + 56, 72 + 54), 0);
    // Far to the right and below: the 12 x 12 edge marker in the corner at (307, 187).
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    ObjectTable[2].X = 5000;
    ObjectTable[2].Y = 5000;
    drawShipThenMarker();
    EXPECT_GT(CountNonZero(307, 187, 319, 199), 0);
    EXPECT_EQ(CountNonZero(0, 0, 320, 240) - CountNonZero(307, 187, 319, 199), 0);
    // No marker on a cloaked target nor in a keyboard game.
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    ObjectTable[2].Cloaked = true;
    DrawTargetMarker(2);
    ObjectTable[2].Cloaked = false;
    BattleState.GameKind = TwoPlayersOneKeyboard;
    DrawTargetMarker(2);
    EXPECT_EQ(CountNonZero(0, 0, 320, 240), 0);
}

TEST_F(BattleView, HomeworldMarkerClampsOnlyAtZoomFour) {
    ObjectTable[1].Class = 1;
    ObjectTable[1].Target = 19; // homeworld 3
    ObjectTable[19].Class = 3;
    ObjectTable[19].X = 2000;
    ObjectTable[19].Y = 100;
    ObjectTable[1].NearestHome = 0;
    ObjectTable[25].X = 100000; // the asteroid far away
    BattleState.CameraX = 0;
    BattleState.CameraY = 0;
    BattleState.Zoom = 2; // off screen at zoom 2: clipped away, no edge marker
    DrawHomeworlds();
    EXPECT_EQ(CountNonZero(0, 0, 320, 200), 0);
    BattleState.Zoom = 4; // at zoom 4: the edge marker (28 x 27) at x = 293
    DrawHomeworlds();
    EXPECT_GT(CountNonZero(293, 0, 321, 200), 0);
    EXPECT_EQ(CountNonZero(0, 0, 293, 200), 0);
}

TEST_F(BattleView, ParticlesLiveByExplosionSize) {
    EXPECT_EQ(ParticleLifetime(0), 6);
    EXPECT_EQ(ParticleLifetime(1), 10);
    EXPECT_EQ(ParticleLifetime(2), 32);
    EXPECT_EQ(ParticleLifetime(3), 48);
    BattleState.ParticleCursor = 1279;
    SpawnExplosion(160, 100, 3);
    // The cursor wraps: particles 1280, then 1..15.
    EXPECT_EQ(BattleState.ParticleCursor, 15);
    EXPECT_TRUE(BattleState.Particles[1280].Active);
    EXPECT_EQ(BattleState.Particles[5].Lifetime, 48);
    for (int k = 1; k <= 15; ++k) EXPECT_LT(BattleState.Particles[k].Age, 10);

    // A spark whose age is one short of its lifetime is never drawn.
    BattleState = BattleStateRecord{};
    Particle& p = BattleState.Particles[7];
    p = Particle{160, 100, 0, 5, 6, true};
    AgeParticles();
    DrawParticles();
    EXPECT_FALSE(p.Active);
    EXPECT_EQ(CountNonZero(0, 0, 320, 200), 0);
    // A younger one flies (k mod 4) + 1 = 4 units per frame of age, coloured by k mod 3.
    p = Particle{160, 100, 0, 2, 6, true};
    AgeParticles();
    DrawParticles();
    EXPECT_TRUE(p.Active);
    EXPECT_EQ(p.Age, 3);
    EXPECT_EQ(Pixel(168, 100), 56);
    // Leaving the view ends it.
    p = Particle{318, 100, 0, 2, 48, true};
    AgeParticles();
    DrawParticles();
    EXPECT_FALSE(p.Active);
}

TEST_F(BattleView, PanelBarsAreAsLongAsTheirValues) {
    ObjectTable[1].Class = 1;
    ObjectTable[1].Hull = 37;
    ObjectTable[1].Engine = 100;
    ObjectTable[1].Weapons = 0;
    ObjectTable[1].Energy = 5;
    ObjectTable[1].Target = 20;
    ObjectTable[20].Class = 4;
    ObjectTable[20].Hull = 60;
    ObjectTable[20].Engine = 50; // a homeworld shows only its hull
    DrawStatusPanel();
    // Bars only (the labels' pictures sit left of x = 34 and between 162 and 194).
    EXPECT_EQ(CountColour(34, 210, 160, 211, 253), 37);
    EXPECT_EQ(CountColour(194, 210, 320, 211, 253), 60);
    EXPECT_EQ(Pixel(35, 210), 253);
    EXPECT_EQ(Pixel(71, 210), 253);
    EXPECT_EQ(Pixel(72, 210), 0);
    EXPECT_EQ(CountColour(34, 214, 160, 220, 228), 100 * 5); // rows 214..218
    EXPECT_EQ(CountColour(194, 214, 320, 220, 228), 0);
    EXPECT_EQ(CountColour(34, 220, 160, 226, 232), 0);
    EXPECT_EQ(CountColour(34, 226, 160, 232, 236), 5 * 5);
    EXPECT_EQ(CountColour(34, 207, 160, 208, 253), 0);
    EXPECT_EQ(CountColour(34, 213, 160, 214, 253), 0);
}

TEST_F(BattleView, MessagesShowForNinetyNineFramesAndNeverEchoOwnChat) {
    BattleState.MessageLine = "Mayday, We're under attack!";
    BattleState.MessageSender = 0;
    BattleState.MessageTimer = 100;
    int shown = 0;
    for (int frame = 0; frame < 120; ++frame) {
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        if (BattleState.MessageTimer > 0) --BattleState.MessageTimer; // the loop's message clock
        DrawMessages();
        shown += CountNonZero(0, 28, 320, 40) > 0;
    }
    EXPECT_EQ(shown, 99);
    // A ship speaks in its class's colour; the local player's own line is not shown.
    ObjectTable[3].Class = 4;
    ObjectTable[3].Name = "Raider 3";
    BattleState.MessageSender = 3;
    BattleState.MessageTimer = 10;
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    DrawMessages();
    EXPECT_GT(CountColour(0, 28, 320, 40, 56), 0);
    BattleState.MessageSender = 1;
    BattleState.MessageTimer = 10;
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    DrawMessages();
    EXPECT_EQ(CountNonZero(0, 0, 320, 200), 0);
    // An open chat line is shown to its writer.
    BattleState.ChatOpen[1] = true;
    BattleState.ChatLine[1] = "hello";
    DrawMessages();
    EXPECT_GT(CountColour(0, 18, 320, 28, 15), 0);
}

TEST_F(BattleView, BlinkingColoursAlternateByFrame) {
    for (int frame : {0, 1}) {
        BattleState.FrameCounter = static_cast<std::uint16_t>(frame);
        UpdateBlinkColours();
        const int v = 63 - 10 * frame;
        EXPECT_EQ(machine::Vga.Dac[241][0], v);
        EXPECT_EQ(machine::Vga.Dac[241][2], v);
        EXPECT_EQ(machine::Vga.Dac[248][0], v);
        EXPECT_EQ(machine::Vga.Dac[249][1], v);
        EXPECT_EQ(machine::Vga.Dac[250][2], v);
        EXPECT_EQ(machine::Vga.Dac[251][1], 45 - 4 * frame);
    }
}

TEST_F(BattleView, StarsMoveByDepthAndWrap) {
    BattleState.Zoom = 1;
    for (int k = 1; k <= 40; ++k) BattleState.Star[k] = StarPoint{10000, 10000};
    BattleState.PrevCameraX = 0;
    BattleState.CameraX = 10;
    MoveStars();
    DrawStars();
    // Star k moves (100 - k) hundredths per unit of camera.
    EXPECT_EQ(BattleState.Star[1].X, 10000 - 990);
    EXPECT_EQ(BattleState.Star[40].X, 10000 - 600);
    EXPECT_EQ(Pixel(90, 100), 9); // stars 1..9 share this pixel; the last drawn shows
    BattleState.Star[5].X = 100;
    BattleState.PrevCameraX = 10;
    BattleState.CameraX = 20;
    MoveStars();
    DrawStars();
    EXPECT_EQ(BattleState.Star[5].X, 100 - 950 + 32000);
}
