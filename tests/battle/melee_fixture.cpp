#include "melee_fixture.h"

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "battle/steps/targeting.h"
#include "battle/view/camera.h"
#include "battle/view/display.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/runtime/random.h"
#include "services/keyboard.h"
#include "services/settings.h"

void ClearBattle() {
    // Without a window or an input script the machine would end the program at the first
    // look at the keyboard; these tests have nothing to close.
    machine::SetCloseHandler(nullptr);
    BattleDrawing = false;
    BuildTrigTables();
    for (BattleObject& o : ObjectTable) o = BattleObject{};
    for (auto& row : SquaredDistance)
        for (double& d : row) d = 0;
    BattleState = BattleStateRecord{};
    for (int h = 1; h <= 9; ++h) ObjectTable[HomeworldBase + h].Controller = EnemyHuman;
    PlaceHomeworlds();
    for (auto& k : KeyDown) k = 0;
    Settings.SoundEffects = false;
}

void PlaceShip(int slot, int shipClass, int controller, double x, double y, int heading) {
    BattleObject& s = ObjectTable[slot];
    s = BattleObject{};
    s.Class = static_cast<std::uint8_t>(shipClass);
    s.Controller = static_cast<std::uint8_t>(controller);
    s.X = x;
    s.Y = y;
    s.Heading = static_cast<std::int16_t>(heading);
    s.Hull = s.Engine = s.Weapons = s.Energy = 100;
    s.NearestHome = 9;
    s.Name = "Ship " + std::to_string(slot);
}

namespace {

// Player 1's keys in the script: arrows, space, and Enter for the special.
constexpr std::uint8_t KeyLeft = 75, KeyRight = 77, KeyUp = 72, KeyFire = 57, KeyDownArrow = 80,
                       KeySpecial = 28;

// The fleet's inner ring about Earth; the outer one lies 60 units further out.
constexpr double FleetRadius = 200;

// A network game seen from slot 1, flown with the script's keys, all nine worlds whole.
void StartNetworkBattle() {
    Settings.Keys[1] = KeyBinding{KeyLeft, KeyRight, KeyUp, KeyFire, KeyDownArrow, KeySpecial};
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 1;
    for (int h = 1; h <= 9; ++h) {
        BattleObject& w = ObjectTable[HomeworldBase + h];
        w.Class = HomeworldTable[h].NativeClass;
        w.Hull = 100;
        w.Name = "World " + std::to_string(h);
    }
}

} // namespace

void SetUpMelee() {
    ClearBattle();
    StartNetworkBattle();
    ObjectTable[HomeworldBase + 1].Controller = AlliedHuman;
    // One weak world, so a homeworld can fall during the run.
    ObjectTable[HomeworldBase + 6].Hull = 4;

    // A ring of sixteen ships 340 units about a point between the worlds, all facing inward.
    const double cx = 5200, cy = 4200;
    for (int slot = 1; slot <= ShipSlots; ++slot) {
        const int shipClass = (slot - 1) % 9 + 1;
        const int angle = (slot - 1) * 45 / 2;
        const double x = cx + CosTable(angle) * 340.0 / 500;
        const double y = cy + SinTable(angle) * 340.0 / 500;
        const bool ally = ShipClassTable[shipClass].Side == ShipClassTable[1].Side;
        PlaceShip(slot, shipClass,
                  slot == 1 ? LocalPlayer
                  : ally    ? AlliedPilot
                            : HostilePilot,
                  x, y, (angle + 180) % 360);
        BattleObject& s = ObjectTable[slot];
        // A mix of behaviours: launching, attacking, and two dormant ships that wake when hit.
        s.PilotMode = static_cast<std::uint8_t>(slot == 7 || slot == 12 ? 1 : slot % 2 == 0 ? 6 : 3);
        s.PilotTimer = 50;
    }
    CameraStep();
    for (int slot = 1; slot <= ShipSlots; ++slot) {
        for (int h = 1; h <= 9; ++h) {
            const double dx = ObjectTable[HomeworldBase + h].X - ObjectTable[slot].X;
            const double dy = ObjectTable[HomeworldBase + h].Y - ObjectTable[slot].Y;
            SquaredDistance[slot][HomeworldBase + h] = dx * dx + dy * dy;
        }
        ChooseNewTarget(slot);
    }
    BattleState.EnemiesLeft = 1;
    CameraStep();
}

std::uint8_t MeleeScriptBits(int f) {
    ControlSet c;
    c.Thrust = (f / 50) % 5 != 4;
    c.Reverse = (f / 50) % 5 == 4 && f % 2 == 0;
    c.Fire = (f / 7) % 3 != 0;
    c.TurnLeft = (f / 40) % 4 == 1;
    c.TurnRight = (f / 40) % 4 == 3 || (f / 13) % 11 == 5;
    c.Special = f % 97 < 3;
    return PackControlBits(c);
}

void MeleeScriptKeys(int f) {
    for (auto& k : KeyDown) k = 0;
    const ControlSet c = UnpackControlBits(MeleeScriptBits(f));
    KeyDown[KeyLeft] = c.TurnLeft;
    KeyDown[KeyRight] = c.TurnRight;
    KeyDown[KeyUp] = c.Thrust;
    KeyDown[KeyFire] = c.Fire;
    KeyDown[KeyDownArrow] = c.Reverse;
    KeyDown[KeySpecial] = c.Special;
}

void StartHeadlessMachine() {
    static const bool started = [] {
        machine::Options.Headless = true;
        const bool ok = machine::MachineStart();
        machine::SetCloseHandler(nullptr);
        return ok;
    }();
    (void)started;
}

namespace {

// The battle as set up now, with the player's script for `frames` frames.
Demo ScriptedDemo(int frames) {
    Demo demo;
    demo.Battles.push_back(DemoBattle{SaveBattleSnapshot(), {}});
    for (int f = 1; f <= frames; ++f)
        demo.Battles[0].Frames.push_back(FrameInputs{{SlotInput{1, MeleeScriptBits(f), 0}}});
    return demo;
}

} // namespace

Demo MeleeDemo(int frames) {
    SetUpMelee();
    return ScriptedDemo(frames);
}

MeleeStats RunScriptedMelee(int frames) {
    StartDemoPlayback(MeleeDemo(frames));
    MeleeStats stats = RunMelee(frames);
    StopDemo();
    return stats;
}

MeleeStats RunMelee(int frames, bool keys) {
    MeleeStats stats;
    LockstepBattleStart();
    for (int f = 1; f <= frames; ++f) {
        if (keys) MeleeScriptKeys(f);
        int live = 0;
        for (int i = 1; i <= ShipSlots; ++i)
            for (const Projectile& p : ObjectTable[i].Projectiles) live += p.Life > 0;
        Array1<std::uint8_t, ShipSlots> timerBefore;
        for (int i = 1; i <= ShipSlots; ++i) timerBefore[i] = ObjectTable[i].DeathTimer;

        RunBattleFrame();
        ++stats.Frames;

        int liveAfter = 0;
        for (int i = 1; i <= ShipSlots; ++i) {
            const BattleObject& s = ObjectTable[i];
            for (const Projectile& p : s.Projectiles) liveAfter += p.Life > 0;
            if (s.DeathTimer > timerBefore[i] || (timerBefore[i] == 0 && s.DeathTimer == DyingFrames - 1))
                ++stats.ShipDeaths;
            if (timerBefore[i] == 1 && s.DeathTimer == 0 && s.Class != 0) ++stats.Respawns;
            if (s.SpecialOn || s.Cloaked) ++stats.SpecialFrames;
        }
        if (liveAfter > live) stats.Shots += liveAfter - live;
        const bool more = LockstepFrameEnd() && BattleContinues();
        if (!more) break;
    }
    LockstepBattleEnd();
    return stats;
}

void SetUpFleet() {
    ClearBattle();
    machine::RandSeed = 1; // the recording's start, whatever ran before
    StartNetworkBattle();
    // Two rings about Earth, the sides mixed in each, every ship facing the middle.
    const double cx = HomeworldTable[1].X, cy = HomeworldTable[1].Y;
    for (int slot = 1; slot <= ShipSlots; ++slot) {
        const int shipClass = (slot - 1) % 9 + 1;
        const int angle = (slot - 1) * 45 / 2;
        const double radius = slot % 2 ? FleetRadius : FleetRadius + 60;
        const double x = cx + CosTable(angle) * radius / 500;
        const double y = cy + SinTable(angle) * radius / 500;
        PlaceShip(slot, shipClass, slot == 1 ? LocalPlayer : HostilePilot, x, y, (angle + 180) % 360);
        BattleObject& s = ObjectTable[slot];
        s.PilotMode = 4;
        s.PilotTimer = static_cast<std::uint8_t>(40 + 7 * slot);
    }
    CameraStep();
    for (int slot = 1; slot <= ShipSlots; ++slot) {
        for (int j = 1; j <= Objects; ++j) {
            const double dx = ObjectTable[j].X - ObjectTable[slot].X;
            const double dy = ObjectTable[j].Y - ObjectTable[slot].Y;
            SquaredDistance[slot][j] = dx * dx + dy * dy;
        }
        ChooseNewTarget(slot);
    }
    BattleState.EnemiesLeft = 1;
    CameraStep();
}

Demo FleetDemo(int frames) {
    SetUpFleet();
    return ScriptedDemo(frames);
}

void FightObserver::Before() {
    for (int i = 1; i <= Objects; ++i) {
        const BattleObject& o = ObjectTable[i];
        Was[i] = Seen{o.Class, o.DeathTimer, o.Hull + o.Engine + o.Weapons, o.Energy, o.Hull};
    }
}

void FightObserver::After() {
    ++Stats.Frames;
    for (int i = 1; i <= ShipSlots; ++i) {
        const BattleObject& s = ObjectTable[i];
        const Seen& was = Was[i];
        for (const Projectile& p : s.Projectiles) Stats.ShotsInFlight += p.Life > 0;
        if (was.Class == 0) continue;
        const int c = was.Class;
        const int strength = s.Hull + s.Engine + s.Weapons;
        // A crash into a world takes everything at once; a shot or a phaser takes a part.
        if (was.DeathTimer == 0 && strength < was.Strength && (strength > 0 || was.Strength <= ProjectileDamage)) {
            ++Stats.Hits[c];
            if (i == BattleState.LocalSlot) ++Stats.PlayerHits;
        }
        if (was.DeathTimer == 0 && s.DeathTimer != 0) ++Stats.Deaths[c];
        if (was.DeathTimer != 0 && s.DeathTimer == 0 && s.Class != 0) ++Stats.Rebirths[c];
        if (s.DeathTimer != 0 || s.Class == 0) continue;
        // What each special leaves behind: a flag for phasers, warp and reflection, the cloak
        // for the cloak, energy spent beyond the main weapon (which costs none) for the rest.
        const bool used = (c == 7 || c == 8 || c == 9)   ? s.SpecialOn
                          : c == 2                       ? s.Cloaked
                                                         : s.Controls.Special && s.Energy < was.Energy;
        Stats.Specials[c] += used;
    }
    for (int h = 1; h <= 9; ++h) {
        const Seen& was = Was[HomeworldBase + h];
        if (was.Class != 0 && ObjectTable[HomeworldBase + h].Hull < was.Hull) ++Stats.WorldHits[h];
    }
}

FightStats WatchDemo(const Demo& demo) {
    FightObserver watch;
    StartDemoPlayback(demo);
    LockstepBattleStart();
    for (bool more = true; more;) {
        watch.Before();
        RunBattleFrame();
        watch.After();
        more = LockstepFrameEnd() && BattleContinues();
    }
    LockstepBattleEnd();
    StopDemo();
    return watch.Stats;
}
