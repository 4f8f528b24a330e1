// The nine special systems. Frame step 6 runs them for every slot; the warp jump and the
// reflection bounce are carried out later in the frame (ships and projectiles steps), which
// call the helpers below.
#pragma once

#include <cstdint>

// Frame step 6: clears SpecialOn of every slot, then acts for each slot 1..16 in order.
void RunSpecials();

// Squared-distance limits of the tractor beam (and of keyboard-game speed bursts) and of the
// phasers. A Target of 0 is out of range.
constexpr double TractorRange = 450000;
constexpr double PhaserRange = 90000;

// True when SquaredDistance[slot][Target] is strictly below limit (false for Target 0).
bool TargetWithin(int slot, double limit);

// Number of one-unit steps of a warp jump.
constexpr int WarpSteps = 200;

// One step of a warp jump of the slot: one unit along its heading; in keyboard games both
// ships are turned about when they have drifted too far apart, which reverses the rest of
// the jump.
void WarpJumpStep(int slot);

// The whole jump, for frame step 10, right after the ship is drawn: runs once for every
// class 8 slot whose SpecialOn is set, drawn or not. When drawing, the ship's image is drawn
// again after every step, leaving the streak.
void WarpJump(int slot);

// True when the slot's ship reflects projectiles this frame (class 9 with SpecialOn).
bool ReflectsProjectiles(int slot);

// The bounce of projectile p of slot owner off a reflecting ship (frame step 11): new
// heading, effect 13, one more move along it, and a fresh life of 30 frames.
void BounceProjectile(int owner, int p);
