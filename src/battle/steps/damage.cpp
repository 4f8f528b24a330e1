/*
 * Applies hits to ships and homeworlds and carries both through a timed death. When a hit or
 * collision uses up what keeps an object alive, DeathTimer is set to DyingFrames; HomeworldDeaths
 * and ShipDeathStep then count it down once per call and end in removal or, for some ships,
 * rebirth. The functions share ObjectTable, SquaredDistance and BattleState, whose FrameCounter
 * settles alternating effects and the regeneration ticks.
 */
#include "battle/steps/damage.h"

#include "battle/net/netbattle.h"

#include "battle/io/events.h"
#include "battle/state/state.h"
#include "battle/steps/targeting.h"
#include "battle/view/display.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"

namespace {

// The subtraction is done in int, so it cannot wrap in eight bits: 10 less 15 is -5 and comes back
// as 0.
std::int8_t LessNotBelowZero(std::int8_t v, int d) {
    return static_cast<std::int8_t>(v - d < 0 ? 0 : v - d);
}

// Every slot hunting object o picks a new target, with the click of a changed target.
void ReleaseHunters(int o) {
    for (int k = 1; k <= ShipSlots; ++k) {
        if (ObjectTable[k].Target != o) continue;
        ChooseNewTarget(k);
        PlayEffect(4);
    }
}

// A random coordinate within `spread` units of v, rounded. Callers draw x before y, in
// separate statements, so every compiler takes the draws in the same order.
std::int32_t Scatter(double v, int spread) {
    return Round(v - spread + machine::Random(static_cast<std::uint16_t>(2 * spread)));
}

} // namespace

void SetMessage(const std::string& text, std::uint8_t sender, std::uint8_t timer) {
    BattleState.MessageLine = text.substr(0, 255);
    BattleState.MessageSender = sender;
    BattleState.MessageTimer = timer;
}

void DamageShip(int victim, int attacker, int d) {
    BattleObject& v = ObjectTable[victim];
    // The hull absorbs the whole hit and nothing carries over: hull 10 hit for 15 drops to 0 and
    // leaves engine and weapons untouched until the next hit.
    if (v.Hull > 0) {
        v.Hull = LessNotBelowZero(v.Hull, d);
    } else {
        // Odd frames hit the engine, even frames the weapons; a part already at 0 passes the hit
        // to the other one.
        int p = BattleState.FrameCounter % 2;
        if (p == 0 && v.Weapons == 0) p = 1;
        if (p == 1 && v.Engine == 0) p = 0;
        if (p == 1)
            v.Engine = LessNotBelowZero(v.Engine, d);
        else
            v.Weapons = LessNotBelowZero(v.Weapons, d);
    }
    NoteShipHit(victim);
    if (v.Weapons != 0 || v.Engine != 0) return;
    BattleObject& a = ObjectTable[attacker];
    // Must be read before the timer is set below, so that the destruction is noted only when the
    // dying begins.
    const bool wasAlive = v.DeathTimer == 0;
    v.DeathTimer = DyingFrames;
    if (wasAlive) NoteShipDestroyed(victim);
    ++a.Kills;
    if (BattleState.GameKind == NetworkGame)
        SetMessage(a.Name + "(" + std::to_string(a.Kills) + " kills) killed " + v.Name + "(" +
                       std::to_string(v.Kills) + " kills)",
                   0, 100);
}

void WakeDormantPilots() {
    for (int i = 1; i <= ShipSlots; ++i) {
        BattleObject& s = ObjectTable[i];
        if (s.PilotMode != 1) continue;
        // Above any TopSpeed, so MoveShip cuts it at its next call: to 31 with the engine at 100.
        s.Speed = 100;
        s.TurnRate = -5;
        s.PilotMode = 2;
        s.PilotTimer = 30;
    }
}

void ProjectileHitShip(int victim, int attacker) {
    BattleObject& v = ObjectTable[victim];
    if (v.PilotMode == 1)
        WakeDormantPilots();
    else if (v.PilotMode == 2)
        v.Hull = 100; // a charging pilot repairs at every hit
    else
        v.TurnRate = static_cast<std::int16_t>(BattleState.FrameCounter % 2 == 0 ? -10 : 10);
    // Comes after the repair above, so a charging pilot is left with hull 85 after each hit (100 -
    // 15) and cannot be shot down in that mode.
    DamageShip(victim, attacker, ProjectileDamage);
}

void ProjectileHitHomeworld(int h) {
    const int o = HomeworldBase + h;
    BattleObject& world = ObjectTable[o];
    // Tested before the hull is lowered, and only for the exact values. Since Regenerate also
    // heals homeworlds, a message can come again once the hull has climbed back.
    if (world.Hull == 100)
        SetMessage("Mayday, We're under attack!", static_cast<std::uint8_t>(o), 100);
    else if (world.Hull == 10)
        SetMessage("Major damage, We require assistance!", static_cast<std::uint8_t>(o), 100);
    world.Hull = static_cast<std::int8_t>(world.Hull - 1);
    if (world.Hull <= 0) {
        // HomeworldDeaths looks for a hull of exactly 0, so a further hit must not leave it at -1.
        // Nor does such a hit restart a timer that is running.
        world.Hull = 0;
        if (world.DeathTimer == 0) world.DeathTimer = DyingFrames;
    }
}

void HomeworldOrbitAndNearest() {
    // The asteroid circles DS9 whether or not either exists, at whole-number coordinates.
    BattleObject& rock = ObjectTable[HomeworldBase + 9];
    const BattleObject& ds9 = ObjectTable[HomeworldBase + 8];
    // Moved before the distances are taken, so that they use this frame's position.
    rock.X = Trunc(CosTable(BattleState.FrameCounter) + ds9.X);
    rock.Y = Trunc(SinTable(BattleState.FrameCounter) + ds9.Y);

    for (int i = 1; i <= ShipSlots; ++i) {
        BattleObject& ship = ObjectTable[i];
        if (ship.Class == 0 || ship.DeathTimer != 0) continue;
        // The asteroid is the first candidate. With its old distance 9000, world 1 at 5000 and
        // world 2 at 4000, the choice goes from 9 to 1 to 2, and stays 2 if the rest are farther.
        ship.NearestHome = 9;
        for (int h = 1; h <= 9; ++h) {
            const BattleObject& world = ObjectTable[HomeworldBase + h];
            if (world.Class == 0) continue;
            const double dx = world.X - ship.X, dy = world.Y - ship.Y;
            const double d = dx * dx + dy * dy;
            SquaredDistance[i][HomeworldBase + h] = d;
            // Until h reaches 9 this compares with the asteroid's distance of an earlier frame.
            if (SquaredDistance[i][HomeworldBase + ship.NearestHome] > d)
                ship.NearestHome = static_cast<std::uint8_t>(h);
        }
    }

    for (int i = 1; i <= ShipSlots; ++i) {
        BattleObject& ship = ObjectTable[i];
        if (ship.DeathTimer != 0 || ship.Class == 0) continue;
        const int h = ship.NearestHome;
        // The limits are squared distances: 330 is about 18 units from the asteroid, 3000 about 55
        // from a homeworld. Only the nearest one is tested.
        const bool wrecked = (h == 9 && SquaredDistance[i][HomeworldBase + 9] < AsteroidCollision) ||
                             (h >= 1 && h <= 8 && SquaredDistance[i][HomeworldBase + h] < HomeworldCollision);
        if (!wrecked) continue;
        // All three must be 0, or ShipDeathStep would not take the ship for a dying one. No
        // attacker is credited here.
        ship.Hull = 0;
        ship.Weapons = 0;
        ship.Engine = 0;
        ship.DeathTimer = DyingFrames;
        NoteShipDestroyed(i);
    }
}

void HomeworldDeaths() {
    for (int h = 1; h <= 9; ++h) {
        const int o = HomeworldBase + h;
        BattleObject& world = ObjectTable[o];
        if (world.Class == 0 || world.Hull != 0) continue;
        for (int k = 0; k < 4; ++k) {
            const int size = machine::Random(3);
            const std::int32_t x = Scatter(world.X, 40);
            const std::int32_t y = Scatter(world.Y, 40);
            SpawnExplosion(x, y, size);
        }
        PlayEffect(2);
        // True only in the first frame of the death, because the timer is lowered just below.
        if (world.DeathTimer == DyingFrames) {
            SetMessage("arrrrhhhh!, crackle.... (signal lost)", static_cast<std::uint8_t>(o), 30);
            const std::int32_t x = Scatter(world.X, 40);
            const std::int32_t y = Scatter(world.Y, 40);
            SpawnExplosion(x, y, 3);
        }
        --world.DeathTimer;
        if (world.DeathTimer == 0) {
            world.Class = 0;
            world.Controller = Absent;
            // In this mission the loss of a homeworld clears the count at once, however many enemy
            // ships remain.
            if (BattleState.GameKind == OnePlayer && BattleState.MissionKind == 2)
                BattleState.EnemiesLeft = 0;
            SpawnExplosion(Round(world.X), Round(world.Y), 3);
        }
        // Runs in every frame of the death: the dying world itself may be chosen again.
        ReleaseHunters(o);
    }
}

void ShipDeathStep(int slot) {
    BattleObject& ship = ObjectTable[slot];
    // A ship dies only with hull, weapons and engine all at 0; a hull of 0 alone lets it fight on.
    if (ship.Class == 0 || ship.Hull != 0 || ship.Weapons != 0 || ship.Engine != 0) return;
    for (int k = 0; k < 2; ++k) {
        const int size = machine::Random(2);
        const std::int32_t x = Scatter(ship.X, 15);
        const std::int32_t y = Scatter(ship.Y, 15);
        SpawnExplosion(x, y, size);
    }
    // The wreck turns two degrees a call, 60 over the full 30 frames; Mod brings 361 back to 1.
    ship.Heading = static_cast<std::int16_t>(Mod(ship.Heading + 2, 360));
    PlayEffect(2);
    --ship.DeathTimer;
    if (ship.DeathTimer > 0) return;

    SpawnExplosion(Round(ship.X), Round(ship.Y), 2);
    const int home = ShipClassTable[ship.Class].Homeworld;
    const BattleObject& world = ObjectTable[HomeworldBase + home];
    const bool linked = BattleState.GameKind == SerialCable || BattleState.GameKind == ModemLine ||
                        BattleState.GameKind == NetworkGame;
    // Rebirth needs a linked game, a slot still flown by someone and a home homeworld with hull
    // left. Class, Controller, Name and Kills are kept.
    if (ship.Controller != Absent && linked && world.Hull > 0) {
        ship.TurnRate = 0;
        ship.Speed = 0;
        // Slots are spread around the homeworld in steps of 22.5 degrees: slot 1 at 0, slot 3 at
        // 45. The same angle sets position and heading, so the ship starts out pointing away from
        // the homeworld.
        ship.Heading = static_cast<std::int16_t>(Round((slot - 1) * 22.5));
        ship.X = HomeworldTable[home].X + static_cast<double>(CosTable(ship.Heading) * 100) / 500;
        ship.Y = HomeworldTable[home].Y + static_cast<double>(SinTable(ship.Heading) * 100) / 500;
        // In mode 6 RunPilot flies straight on without the special; when the timer runs out,
        // ChangeMode goes on to mode 3.
        ship.PilotMode = 6;
        ship.PilotTimer = 50;
        ship.Hull = ship.Engine = ship.Weapons = ship.Energy = 100;
        ship.Target = static_cast<std::uint8_t>(HomeworldBase + home);
        ship.DeathTimer = 0;
    } else {
        // Controller and Class decide whether this was an opponent, so both are read before they
        // are cleared below.
        const std::uint8_t c = ship.Controller;
        // In a network game an opponent is one of another side, whoever flies it: an allied
        // player lost is no opponent beaten, and one who left with Esc is one beaten.
        const bool opponent = BattleState.GameKind == NetworkGame
                                  ? OpposesLocalPlayer(ship.Class)
                                  : c == HostilePilot || c == AlliedHuman || c == EnemyHuman;
        ship.Class = 0;
        // Never below 0: a level already won by its mission stays won.
        if (opponent && BattleState.EnemiesLeft > 0) --BattleState.EnemiesLeft;
        ship.Controller = Absent;
    }
    // Comes last, when the slot is already empty or reborn; in both cases its hunters must choose
    // again.
    ReleaseHunters(slot);
}

void Regenerate() {
    const bool hullTick = BattleState.FrameCounter % 10 == 0;
    const bool energyTick = BattleState.FrameCounter % 20 == 0;
    for (int i = 1; i <= Objects; ++i) {
        BattleObject& o = ObjectTable[i];
        // A hull of 0 never heals, which keeps dying ships and homeworlds dying. From 85 to 100
        // takes 15 ticks, or 150 frames; energy, for ship slots only, rises half as often and also
        // from 0.
        if (hullTick && o.Hull >= 1 && o.Hull <= 99) ++o.Hull;
        if (i <= ShipSlots && energyTick && o.Energy <= 99) ++o.Energy;
    }
}
