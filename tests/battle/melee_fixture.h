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
