// Battle fixtures built directly in code: an empty battle for rule tests, and a scripted
// 16-ship network melee (every class, allied and hostile computer pilots, one player flown
// by a fixed key script) for the lockstep checks and the simulation benchmark.
#pragma once

#include <cstdint>

// Empty object table and globals, trigonometry built, homeworlds at their places, nothing
// drawn. Settings keep their defaults (sound off).
void ClearBattle();

// A ship in a slot: full health, alive, the given class, controller, place and heading.
void PlaceShip(int slot, int shipClass, int controller, double x, double y, int heading);

// Lays out the melee: a network game, player in slot 1, fifteen pilots around it.
void SetUpMelee();

// The player's controls in frame f of the script, as ControlBits.
std::uint8_t MeleeScriptBits(int f);

// Sets the key-down table as the script holds the player's keys in frame f (for runs that
// read the real keyboard path).
void MeleeScriptKeys(int f);

// Starts the machine headless once, for tests that go through the keyboard.
void StartHeadlessMachine();

// What a melee run saw, so tests can tell that it fought.
struct MeleeStats {
    int Frames = 0;
    int ShipDeaths = 0; // dying sequences started
    int Respawns = 0;
    int SpecialFrames = 0; // slot-frames with SpecialOn or Cloaked
    int Shots = 0;         // projectiles launched
};

// Runs `frames` frames of the battle as it stands through the loop's hooks (demo recording
// and playback and the trace apply as set); `keys` sets the key-down table from the script
// before each frame. Stops early only when the battle is decided.
MeleeStats RunMelee(int frames, bool keys = false);

// The melee with the player's script as a demo: no keyboard involved.
struct Demo;
Demo MeleeDemo(int frames);

// Sets up the melee and plays it from MeleeDemo(frames).
MeleeStats RunScriptedMelee(int frames);

constexpr int MeleeFrames = 4000;

// The fleet battle: a network game of sixteen ships of every class and all four sides
// packed about Earth, every pilot attacking; the player (slot 1) flies a fixed script. Sides
// really fight it out: the recording tests/fixtures/fleet.demo is this battle.
void SetUpFleet();
Demo FleetDemo(int frames);
constexpr int FleetFrames = 20000;

// What a battle did, frame by frame, told from the objects alone (as a trace shows them).
struct FightStats {
    int Frames = 0;
    int Hits[10] = {};       // by the victim's class: hull, engine or weapons knocked down
    int Deaths[10] = {};     // dying sequences started, by class
    int Rebirths[10] = {};   // by class
    int Specials[10] = {};   // frames a class's special took effect
    int WorldHits[10] = {};  // by homeworld
    int PlayerHits = 0;
    long ShotsInFlight = 0;  // summed over frames
};

// Observes one frame: call Before() ahead of RunBattleFrame and After() behind it.
class FightObserver {
public:
    void Before();
    void After();
    FightStats Stats;

private:
    struct Seen {
        std::uint8_t Class, DeathTimer;
        int Strength, Energy, Hull;
    };
    Seen Was[26] = {};
};

// Plays a demo through the loop's hooks, as --timedemo does, watching every frame.
FightStats WatchDemo(const Demo& demo);
