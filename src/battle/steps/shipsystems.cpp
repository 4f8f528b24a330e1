// The nine special systems, one per class, paid for with energy frame by frame.
#include "battle/steps/shipsystems.h"

#include <cmath>
#include <cstdlib>

#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "battle/view/display.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"

namespace {

struct ScreenPoint {
    std::int16_t X;
    std::int16_t Y;
};

ScreenPoint ScreenOf(const BattleObject& o) {
    const std::int32_t zoom = BattleState.Zoom;
    return {static_cast<std::int16_t>(Div(Trunc(o.X - BattleState.CameraX), zoom)),
            static_cast<std::int16_t>(Div(Trunc(o.Y - BattleState.CameraY), zoom))};
}

// The tractor beam, drawn with the camera of the previous frame, under everything drawn
// later in the frame.
void DrawTractorBeam(const BattleObject& ship, const BattleObject& target) {
    const ScreenPoint s = ScreenOf(ship);
    const ScreenPoint t = ScreenOf(target);
    const std::uint16_t page = HiddenPage;
    FillTriangle(s.X + 2, s.Y + 2, s.X, s.Y, t.X, t.Y, 251, page);
    FillTriangle(s.X, s.Y, t.X, t.Y, t.X + 2, t.Y + 2, 251, page);
    const std::int16_t r = static_cast<std::int16_t>(Div(30, BattleState.Zoom));
    if (t.X - r > 0 && t.X + r < 319 && t.Y - r > 0 && t.Y + r < 199)
        DrawCircle(t.X - r, t.Y - r, static_cast<std::int16_t>(Div(60, BattleState.Zoom)), 251, page);
}

// A new shot of a special weapon, placed 23 units from the ship's centre (ahead, or behind
// for the aft torpedo).
void LaunchSpecialShot(BattleObject& ship, int p, double sign, std::int32_t heading) {
    const double c = CosTable(ship.Heading);
    const double s = SinTable(ship.Heading);
    Projectile& shot = ship.Projectiles[p];
    // The tables are scaled by 500, so 23 * c / 500 is 23 units along the heading, and a sign of
    // -1 puts the shot as far behind the ship.
    shot.X = ship.X + sign * (23 * c) / 500;
    shot.Y = ship.Y + sign * (23 * s) / 500;
    shot.Life = 22;
    shot.Heading = static_cast<std::int16_t>(Mod(heading, 360));
    shot.Speed = static_cast<std::int16_t>(Div(ship.Speed, 10) + 9);
}

void PhotonSpread(BattleObject& ship) {
    // More than 50 is needed, so a spread leaves at least 1 energy. FireMainWeapon reads and sets
    // the same FireDelay, so each weapon holds up the other.
    if (!(ship.Energy > 50 && ship.FireDelay == 0)) return;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 50);
    // -15, -9, -3, +3, +9, +15 degrees about the heading; projectiles 1..6 are taken
    // whatever they are doing.
    for (int k = 1; k <= 6; ++k) LaunchSpecialShot(ship, k, 1, ship.Heading - 21 + 6 * k);
    PlayEffect(1);
    ship.FireDelay = 26;
}

// Charges 1 energy for each frame the key is held, but sounds only on the change from visible to
// cloaked. The frame that spends the last unit still sets Cloaked, and RunSpecials lifts it again
// straight afterwards.
void Cloak(BattleObject& ship) {
    if (ship.Energy <= 0) return;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 1);
    if (!ship.Cloaked) {
        PlayEffect(3);
        ship.Cloaked = true;
    }
}

void StructureRepair(BattleObject& ship) {
    if (ship.Energy <= 4) return;
    PlayEffect(5);
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 5);
    // The 5 energy is spent even when all three systems already stand at 100; these tests keep
    // each of them from rising past that.
    if (ship.Hull < 100) ship.Hull = static_cast<std::int8_t>(ship.Hull + 1);
    if (ship.Engine < 100) ship.Engine = static_cast<std::int8_t>(ship.Engine + 1);
    if (ship.Weapons < 100) ship.Weapons = static_cast<std::int8_t>(ship.Weapons + 1);
}

void TractorBeam(BattleObject& ship, int slot) {
    // The beam costs 2 but wants at least 5 in store, so a ship with 6 holds its target for one
    // frame and stops at 4.
    if (!(ship.Energy > 4 && TargetWithin(slot, TractorRange))) return;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 2);
    BattleObject& target = ObjectTable[ship.Target];
    if (BattleDrawing) DrawTractorBeam(ship, target);
    PlayEffect(6);
    target.Speed = 0;
}

void SpeedBurst(BattleObject& ship, int slot) {
    if (ship.Energy <= 4) return;
    if (BattleState.GameKind == TwoPlayersOneKeyboard && !TargetWithin(slot, TractorRange)) return;
    PlayEffect(7);
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 2);
    // With the tables scaled by 500, the factor 0.02 makes a jump of 10 units, and Speed is left
    // alone.
    ship.X = ship.X + CosTable(ship.Heading) * 0.02;
    ship.Y = ship.Y + SinTable(ship.Heading) * 0.02;
    // The slot's shots jump with it, each along its own heading, free or not.
    for (Projectile& p : ship.Projectiles) {
        p.X = p.X + CosTable(p.Heading) * 0.02;
        p.Y = p.Y + SinTable(p.Heading) * 0.02;
    }
}

void AftTorpedo(BattleObject& ship) {
    if (!(ship.Energy > 10 && ship.FireDelay == 0)) return;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 10);
    // Takes the last projectile even if it is still in flight. That is also the first one
    // FreeProjectile offers the main weapon, so the torpedo can replace an ordinary shot.
    LaunchSpecialShot(ship, ProjectilesPerSlot, -1, ship.Heading + 180);
    PlayEffect(1);
    ship.FireDelay = 10;
}

void Phasers(BattleObject& ship, int slot) {
    if (!(ship.Energy > 4 && TargetWithin(slot, PhaserRange))) return;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 3);
    ship.SpecialOn = true;
    const int t = ship.Target;
    const BattleObject& target = ObjectTable[t];
    // Flash and sounds come before the checks below, so a homeworld, a dormant pilot or a dying
    // ship shows the hit although DamageShip is not reached.
    SpawnExplosion(Trunc(target.X), Trunc(target.Y), machine::Random(2));
    PlayEffect(11);
    PlayEffect(2);
    if (t > ShipSlots) return; // homeworlds are not harmed by phasers
    if (target.PilotMode == 1) {
        WakeDormantPilots();
        return;
    }
    if (target.DeathTimer > 0) return;
    DamageShip(t, slot, 1); // no spin and no hull refill, as a projectile would give
}

void Warp(BattleObject& ship) {
    // If nothing is regained, 100 energy pays for four warps, leaving 80, 60, 40 and then 20,
    // which no longer passes this test.
    if (ship.Energy <= 20) return;
    PlayEffect(12);
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 20);
    ship.SpecialOn = true; // the jump itself comes with the ships step
}

void Reflection(BattleObject& ship) {
    if (ship.Energy <= 4) return;
    ship.SpecialOn = true;
    ship.Energy = static_cast<std::int8_t>(ship.Energy - 2);
}

void ReleaseCloak(BattleObject& ship) {
    PlayEffect(3);
    ship.Cloaked = false;
}

} // namespace

// The camera step measures ship distances after the specials have run, so between ships this tests
// the gap of the previous frame. A target exactly 300 units away squares to 90000 and is outside
// PhaserRange.
bool TargetWithin(int slot, double limit) {
    const int t = ObjectTable[slot].Target;
    return t != 0 && SquaredDistance[slot][t] < limit;
}

void RunSpecials() {
    // The ships and projectiles steps still read these flags later in the frame, so they are
    // cleared at the start of the next run and not at the end of this one.
    for (int i = 1; i <= ShipSlots; ++i) ObjectTable[i].SpecialOn = false;
    for (int i = 1; i <= ShipSlots; ++i) {
        BattleObject& ship = ObjectTable[i];
        if (ship.Class == 0) continue;
        if (ship.Controls.Special && ship.DeathTimer == 0) {
            switch (ship.Class) {
            case 1: PhotonSpread(ship); break;
            case 2: Cloak(ship); break;
            case 3: StructureRepair(ship); break;
            case 4: TractorBeam(ship, i); break;
            case 5: SpeedBurst(ship, i); break;
            case 6: AftTorpedo(ship); break;
            case 7: Phasers(ship, i); break;
            case 8: Warp(ship); break;
            case 9: Reflection(ship); break;
            default: break;
            }
        } else if (ship.Cloaked) {
            ReleaseCloak(ship);
        }
        // Cloak returns early at 0 energy without changing Cloaked, so with the key still held
        // only this test ends an exhausted cloak.
        if (ship.Energy == 0 && ship.Cloaked) ReleaseCloak(ship);
    }
}

void WarpJumpStep(int slot) {
    BattleObject& ship = ObjectTable[slot];
    // Dividing by a double keeps the fraction: a table value of 433 moves the ship 0.866 units,
    // where whole-number division would give 0.
    ship.X = ship.X + CosTable(ship.Heading) / 500.0;
    ship.Y = ship.Y + SinTable(ship.Heading) / 500.0;
    if (BattleState.GameKind != TwoPlayersOneKeyboard) return;
    // Both players must stay on the one shared screen.
    BattleObject& a = ObjectTable[1];
    BattleObject& b = ObjectTable[2];
    if (std::fabs(a.X - b.X) > 1200 || std::fabs(a.Y - b.Y) > 700) {
        a.Heading = static_cast<std::int16_t>(Mod(a.Heading + 180, 360));
        b.Heading = static_cast<std::int16_t>(Mod(b.Heading + 180, 360));
    }
}

void WarpJump(int slot) {
    for (int k = 1; k <= WarpSteps; ++k) {
        WarpJumpStep(slot);
        if (BattleDrawing) DrawWarpStreakImage(slot);
    }
}

bool ReflectsProjectiles(int slot) {
    const BattleObject& ship = ObjectTable[slot];
    // SpecialOn alone is not enough, because phasers and warp set it too.
    return ship.Class == 9 && ship.SpecialOn;
}

void BounceProjectile(int owner, int p) {
    Projectile& shot = ObjectTable[owner].Projectiles[p];
    // The turn is 170 to 189 degrees, varied by the frame counter and not by a random draw:
    // heading 300 at frame 47 gives 300 + 170 + 7 = 477, stored as 117.
    shot.Heading = static_cast<std::int16_t>(Mod(shot.Heading + 170 + BattleState.FrameCounter % 20, 360));
    PlayEffect(13);
    const std::int32_t c = CosTable(shot.Heading);
    const std::int32_t s = SinTable(shot.Heading);
    shot.X = shot.X + static_cast<double>(c * shot.Speed) / 500;
    shot.Y = shot.Y + static_cast<double>(s * shot.Speed) / 500;
    shot.Life = 30;
}
