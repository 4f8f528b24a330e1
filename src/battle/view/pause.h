// The pause of a one-player or one-keyboard battle, between two frames: P or Pause stops the
// battle, and so does the window losing the focus (unless --no-focus-pause); P, Pause or Esc
// let it go on. In linked games a pause would stop the other players too: there P is an
// ordinary typed key and Pause does nothing.
#pragma once

// Run before each frame. Holds the battle here while it is paused: no frame runs, the music
// and effects hold, "PAUSED" is on the screen. The key that pauses and the one that ends the
// pause are taken from the keystroke queue before a frame can read them, so a paused
// battle's frames, trace and recording are those of the same battle never paused.
void PauseAtFrameBoundary();

// Before the first frame.
void PauseBattleStarts();

// Whether a battle of the current kind can be paused now (not a linked game, not a demo
// being played).
bool BattlePausable();
