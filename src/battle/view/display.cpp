#include "battle/view/display.h"

#include <string>

#include "battle/state/state.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/bitmaps.h"
#include "graphics/modes.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"
#include "services/settings.h"

bool BattleDrawing = true;
bool BattleSceneryMoves = false;

namespace {

int ZoomStep() {
    return (BattleState.Zoom * 2) / 3;
} // 0, 1, 2 for zoom 1, 2, 4

int Zoom() {
    return BattleState.Zoom < 1 ? 1 : BattleState.Zoom;
}

std::int16_t I16(std::int32_t v) {
    return static_cast<std::int16_t>(v);
}

int LocalTarget() {
    const int local = BattleState.LocalSlot;
    if (local < 1 || local > ShipSlots) return 0;
    const int t = ObjectTable[local].Target;
    return t >= 1 && t <= Objects ? t : 0;
}

bool Friendly(int object) {
    const std::uint8_t c = ObjectTable[object].Controller;
    return c == AlliedPilot || c == AlliedHuman;
}

std::uint8_t ClassColour(int shipClass) {
    return shipClass >= 1 && shipClass <= 9 ? ShipClassTable[shipClass].TextColour : 15;
}

// Wraps a star once into the field.
void WrapStar(StarPoint& s) {
    if (s.X < 0) s.X += 32000;
    if (s.Y < 0) s.Y += 19900;
    if (s.X > 32000) s.X -= 32000;
    if (s.Y > 19900) s.Y -= 19900;
}

void Put(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    // The view is 320 x 200; an unclipped pixel past the right edge would land on the next row.
    if (x >= 0 && x < 320 && y >= 0 && y < 200) PutPixel(I16(x), I16(y), HiddenPage, colour);
}

// The planar image DrawShip captured last for each slot (for the warp streak).
Array1<bool, ShipSlots> CapturedValid;

// Where DrawShip placed each slot's image this frame: the target marker goes there, even when
// the warp jump or a rebirth has moved the ship since.
struct Corner {
    std::int32_t X = 0, Y = 0;
};
Array1<Corner, ShipSlots> DrawnCorner;

void DrawBeam(int slot, std::uint8_t colour) {
    const int t = ObjectTable[slot].Target;
    if (t < 1 || t > Objects) return;
    const std::int32_t sx = ScreenX(ObjectTable[slot].X), sy = ScreenY(ObjectTable[slot].Y);
    const std::int32_t tx = ScreenX(ObjectTable[t].X), ty = ScreenY(ObjectTable[t].Y);
    FillTriangle(I16(sx + 2), I16(sy + 2), I16(sx), I16(sy), I16(tx), I16(ty), colour, HiddenPage);
    FillTriangle(I16(sx), I16(sy), I16(tx), I16(ty), I16(tx + 2), I16(ty + 2), colour, HiddenPage);
}

// Zoomed out, a target marker off the screen is held at its edge instead: (px, py) brought
// into 0..maxX, 0..maxY, the range that keeps the whole marker on the screen. True when it
// had to be moved.
bool HoldOnScreen(std::int32_t& px, std::int32_t& py, std::int32_t maxX, std::int32_t maxY) {
    const std::int32_t cx = px < 0 ? 0 : px > maxX ? maxX : px;
    const std::int32_t cy = py < 0 ? 0 : py > maxY ? maxY : py;
    const bool moved = cx != px || cy != py;
    px = cx;
    py = cy;
    return moved;
}

} // namespace

std::int32_t ScreenX(double x) {
    return Div(Trunc(x - BattleState.CameraX), Zoom());
}
std::int32_t ScreenY(double y) {
    return Div(Trunc(y - BattleState.CameraY), Zoom());
}

std::int32_t ShipCornerX(int slot) {
    return ScreenX(ObjectTable[slot].X) - Div(28, Zoom());
}
std::int32_t ShipCornerY(int slot) {
    return ScreenY(ObjectTable[slot].Y) - Div(28, Zoom());
}

int ProjectileSprite(int slot) {
    return ShipClassTable[ObjectTable[slot].Class].ShotImage * 3 + BattleState.Zoom / 2 - 2;
}

std::int16_t ParticleLifetime(int size) {
    static constexpr std::int16_t Lifetimes[4] = {6, 10, 32, 48};
    return Lifetimes[size < 0 ? 0 : size > 3 ? 3 : size];
}

void CentreCamera() {
    const int local = BattleState.LocalSlot;
    int t = ObjectTable[local].Target;
    if (t < 1 || t > Objects) t = local; // nothing opposes it: the view holds the ship itself
    BattleState.CameraX = Div(Trunc(ObjectTable[local].X + ObjectTable[t].X), 2) - 160;
    BattleState.CameraY = Div(Trunc(ObjectTable[local].Y + ObjectTable[t].Y), 2) - 100;
    BattleState.PrevCameraX = BattleState.CameraX;
    BattleState.PrevCameraY = BattleState.CameraY;
}

void ClearBattleView() {
    FillRect(0, 0, 320, 200, HiddenPage, 0);
}

void ScatterStars() {
    for (int k = 1; k <= StarCount; ++k) {
        BattleState.Star[k].X = machine::Random(320) * 100;
        BattleState.Star[k].Y = machine::Random(200) * 100;
    }
}

void MoveStars() {
    auto outside = [](const StarPoint& s) { return s.X < -500 || s.X > 32500 || s.Y < -500 || s.Y > 20000; };
    // Each pass moves every star by a whole field; a few passes always bring star 1 home.
    for (int pass = 0; pass < 64 && outside(BattleState.Star[1]); ++pass)
        for (int k = 1; k <= StarCount; ++k) WrapStar(BattleState.Star[k]);
    const std::int32_t dx = BattleState.CameraX - BattleState.PrevCameraX;
    const std::int32_t dy = BattleState.CameraY - BattleState.PrevCameraY;
    for (int k = 1; k <= StarCount; ++k) {
        StarPoint& s = BattleState.Star[k];
        // Worked in 64 bits: a camera jump of tens of millions of units would overflow the
        // product in 32. Stars are pictures only, so the wrap back to 32 bits decides nothing.
        s.X = static_cast<std::int32_t>(s.X - std::int64_t{dx} * (100 - k) / Zoom());
        s.Y = static_cast<std::int32_t>(s.Y - std::int64_t{dy} * (100 - k) / Zoom());
        WrapStar(s);
    }
}

void DrawStars() {
    for (int k = 1; k <= StarCount; ++k) {
        const StarPoint& s = BattleState.Star[k];
        Put(Div(s.X, 100), Div(s.Y, 100), static_cast<std::uint8_t>(k % 16));
    }
}

void DrawHomeworlds() {
    const int local = BattleState.LocalSlot;
    const int z = ZoomStep();
    int h = ObjectTable[local].NearestHome;
    if (h == 9 && ObjectTable[24].Class != 0) h = 8;
    if (h >= 1 && h < 9 && SpriteImage[3 * h + 27 + z] != nullptr)
        PutPlanarClipXY(I16(ScreenX(HomeworldTable[h].X - 51)), I16(ScreenY(HomeworldTable[h].Y - 51)),
                        HiddenPage, SpriteImage[3 * h + 27 + z]);
    const BattleObject& asteroid = ObjectTable[25];
    if (SpriteImage[54 + z] != nullptr)
        PutPlanarClipXY(I16(ScreenX(asteroid.X - 16)), I16(ScreenY(asteroid.Y - 16)), HiddenPage,
                        SpriteImage[54 + z]);

    const int t = LocalTarget();
    if (t <= HomeworldBase) return;
    const bool far = BattleState.Zoom == 4;
    if (t == 25) {
        std::int32_t px = Div(Round(asteroid.X - 28 - BattleState.CameraX), Zoom());
        std::int32_t py = Div(Round(asteroid.Y - 28 - BattleState.CameraY), Zoom());
        const bool clamped = far && HoldOnScreen(px, py, 307, 187);
        if (!clamped && SpriteImage[21 + z])
            PutMaskedPlanarClipXY(I16(px), I16(py), HiddenPage, SpriteImage[21 + z]);
        else if (clamped && SpriteImage[25])
            PutMaskedPlanar(I16(px), I16(py), HiddenPage, SpriteImage[25]);
        return;
    }
    std::int32_t px = ScreenX(ObjectTable[t].X - 54);
    std::int32_t py = ScreenY(ObjectTable[t].Y - 54);
    const bool clamped = far && HoldOnScreen(px, py, 293, 171);
    const int sprite = clamped ? 24 : 16 + 4 * (Friendly(t) ? 1 : 0) + z;
    if (SpriteImage[sprite] == nullptr) return;
    if (clamped)
        PutMaskedPlanar(I16(px), I16(py), HiddenPage, SpriteImage[sprite]);
    else
        PutMaskedPlanarClipXY(I16(px), I16(py), HiddenPage, SpriteImage[sprite]);
}

void CaptureShipImage(int slot) {
    BattleObject& o = ObjectTable[slot];
    if (o.Class < 1 || o.Class > 9) return;
    const int zoom = Zoom();
    DrawnCorner[slot] = Corner{ShipCornerX(slot), ShipCornerY(slot)};
    const int heading = o.Heading < 0 || o.Heading > 359 ? ((o.Heading % 360) + 360) % 360 : o.Heading;
    FetchShipFrame(o.Class, FrameForHeading(heading));
    std::uint8_t* work = ShipWorkBuffer(80);
    // The frame goes through the scratch area of the page, where the reflection's ring and
    // the phaser beam are drawn over it, and comes back planar.
    if (!o.SpecialOn || (o.Class != 9 && o.Class != 7)) {
        DrawScaledAndReadBack(I16(56 / zoom), I16(56 / zoom), ShipScratchOffset, work);
    } else {
        DrawScaled(0, 0, I16(56 / zoom), I16(56 / zoom), ShipScratchOffset, work);
        if (o.Class == 9) DrawCircle(I16(4 / zoom), I16(4 / zoom), I16(48 / zoom), 241, ShipScratchOffset);
        if (o.Class == 7) DrawBeam(slot, 248);
        GetPlanar(0, 0, static_cast<std::uint8_t>(14 / zoom), static_cast<std::uint8_t>(56 / zoom),
                  ShipScratchOffset, work);
    }
    CapturedValid[slot] = true;
}

void DrawShip(int slot) {
    const BattleObject& o = ObjectTable[slot];
    if (o.Class < 1 || o.Class > 9 || !CapturedValid[slot] || o.Cloaked) return;
    PutMaskedPlanarClipXY(I16(DrawnCorner[slot].X), I16(DrawnCorner[slot].Y), HiddenPage, ShipWorkBuffer(80));
}

void DrawWarpStreakImage(int slot) {
    // The work buffer still holds this slot's captured image: nothing else is drawn between.
    if (!CapturedValid[slot] || ObjectTable[slot].Cloaked) return;
    PutMaskedPlanarClipXY(I16(ShipCornerX(slot)), I16(ShipCornerY(slot)), HiddenPage, ShipWorkBuffer(80));
}

void DrawTargetMarker(int slot) {
    const BattleObject& o = ObjectTable[slot];
    if (LocalTarget() != slot || o.Cloaked || o.Class == 0 || BattleState.GameKind == TwoPlayersOneKeyboard)
        return;
    const std::int32_t sx = DrawnCorner[slot].X, sy = DrawnCorner[slot].Y;
    const std::int32_t cx = sx < 0 ? 0 : sx > 307 ? 307 : sx;
    const std::int32_t cy = sy < 0 ? 0 : sy > 187 ? 187 : sy;
    if (cx == sx && cy == sy) {
        const int sprite = 17 + 4 * (Friendly(slot) ? 1 : 0) + ZoomStep();
        // Clipped: near the edges the marker is larger than the room left, and an unclipped
        // picture would spill onto the next rows.
        if (SpriteImage[sprite])
            PutMaskedPlanarClipXY(I16(BattleState.Zoom == 4 ? sx + 1 : sx), I16(sy), HiddenPage,
                                  SpriteImage[sprite]);
    } else if (SpriteImage[25]) {
        PutMaskedPlanar(I16(cx), I16(cy), HiddenPage, SpriteImage[25]);
    }
}

void DrawProjectile(int slot, int p) {
    const Projectile& shot = ObjectTable[slot].Projectiles[p];
    if (ObjectTable[slot].Class < 1 || ObjectTable[slot].Class > 9) return;
    const std::int32_t sx = ScreenX(shot.X), sy = ScreenY(shot.Y);
    if (sx < 2 || sx > 317 || sy < 2 || sy > 197) return;
    const int sprite = ProjectileSprite(slot);
    const int half = BattleState.Zoom / 2;
    if (SpriteImage[sprite])
        PutMaskedPlanar(I16(sx - 2 + half), I16(sy - 2 + half), HiddenPage, SpriteImage[sprite]);
}

void UpdateBlinkColours() {
    const int p = BattleState.FrameCounter % 2;
    const auto v = static_cast<std::uint8_t>(63 - 10 * p);
    SetColour(241, v, 0, v);
    SetColour(250, 0, 0, v);
    SetColour(249, 0, v, 0);
    SetColour(248, v, 0, 0);
    SetColour(251, 63, static_cast<std::uint8_t>(45 - 4 * p), 0);
}

void SpawnExplosion(std::int32_t x, std::int32_t y, int size) {
    for (int i = 0; i < 16; ++i) {
        BattleState.ParticleCursor =
            static_cast<std::uint16_t>(BattleState.ParticleCursor % ParticleCount + 1);
        Particle& p = BattleState.Particles[BattleState.ParticleCursor];
        p.Direction = static_cast<std::int16_t>(machine::Random(360));
        p.X = x;
        p.Y = y;
        p.Age = static_cast<std::int16_t>(machine::Random(10));
        p.Lifetime = ParticleLifetime(size);
        p.Active = true;
    }
}

namespace {

// Where spark k is drawn at its age: it flies out from its origin, the faster the higher k's
// place in fours.
void SparkPoint(int k, const Particle& p, std::int16_t age, std::int32_t& x, std::int32_t& y) {
    const std::int32_t reach = age * ((k % 4) + 1);
    x = Div((p.X - BattleState.CameraX) + Div(CosTable(p.Direction) * reach, 500), Zoom());
    y = Div((p.Y - BattleState.CameraY) + Div(SinTable(p.Direction) * reach, 500), Zoom());
}

} // namespace

void AgeParticles() {
    for (int k = 1; k <= ParticleCount; ++k) {
        Particle& p = BattleState.Particles[k];
        if (!p.Active) continue;
        std::int32_t x, y;
        SparkPoint(k, p, p.Age, x, y);
        p.Age = static_cast<std::int16_t>(p.Age + 1);
        if (p.Lifetime <= p.Age || x < 0 || y < 0 || x > 319 || y > 191) p.Active = false;
    }
}

void DrawParticles() {
    static constexpr std::uint8_t Colours[3] = {48, 56, 64};
    for (int k = 1; k <= ParticleCount; ++k) {
        const Particle& p = BattleState.Particles[k];
        if (!p.Active) continue;
        // Where it was at the age it had before this frame's AgeParticles.
        std::int32_t x, y;
        SparkPoint(k, p, static_cast<std::int16_t>(p.Age - 1), x, y);
        PutPixel(I16(x), I16(y), HiddenPage, Colours[k % 3]);
    }
}

void DrawStatusPanel() {
    FillRect(0, 199, 319, 240, HiddenPage, 0);
    auto bar = [](int x, int y, int value, std::uint8_t colour) {
        if (value > 0) FillRect(I16(x), I16(y), I16(x + value), I16(y + 5), HiddenPage, colour);
    };
    const BattleObject& me = ObjectTable[BattleState.LocalSlot];
    bar(35, 208, me.Hull, 253);
    bar(35, 214, me.Engine, 228);
    bar(35, 220, me.Weapons, 232);
    bar(35, 226, me.Energy, 236);
    const int t = LocalTarget();
    if (t != 0) {
        const BattleObject& o = ObjectTable[t];
        bar(195, 208, o.Hull, 253);
        if (t <= ShipSlots) {
            bar(195, 214, o.Engine, 228);
            bar(195, 220, o.Weapons, 232);
            bar(195, 226, o.Energy, 236);
        }
    }
    const int blip = BattleState.FrameCounter % 48;
    if (SpriteImage[29]) {
        PutPlanar(I16(154 - blip), 235, HiddenPage, SpriteImage[29]);
        PutPlanar(I16(160 + blip), 235, HiddenPage, SpriteImage[29]);
    }
    if (SpriteImage[13]) {
        PutPlanar(2, 208, HiddenPage, SpriteImage[13]);
        PutPlanar(162, 208, HiddenPage, SpriteImage[13]);
    }
    DrawText(35, 202, HiddenPage, 15, "Your Ship");
    if (t != 0) DrawText(195, 202, HiddenPage, ClassColour(ObjectTable[t].Class), ObjectTable[t].Name);
}

// The loop counts MessageTimer down just before (so drawn and undrawn runs agree).
void DrawMessages() {
    const int local = BattleState.LocalSlot;
    if (BattleState.ChatOpen[local]) {
        const std::string s = "Message: " + BattleState.ChatLine[local];
        DrawText(I16(160 - TextWidth(s) / 2), 20, HiddenPage, 15, s);
    }
    if (BattleState.MessageTimer > 0 && BattleState.MessageSender != local) {
        const int sender = BattleState.MessageSender;
        if (sender == 0) {
            DrawTextCentred(160, 30, HiddenPage, 15, BattleState.MessageLine);
        } else if (sender <= Objects) {
            const BattleObject& o = ObjectTable[sender];
            DrawTextCentred(160, 30, HiddenPage, ClassColour(o.Class),
                            o.Name + ": " + BattleState.MessageLine);
        }
    }
}

void ShowBattleFrame() {
    FlipPage(0, 0);
    if (Settings.GameSpeed < 2) WaitRetrace();
    if (Settings.GameSpeed < 1) WaitRetrace();
}
