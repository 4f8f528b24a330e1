// The battle loop: one frame after another until the battle is decided.
//
// The battle folder is the game itself, the same on every machine of a linked game: the
// state (state.h), the frame and its steps (loop, motion, weapons, damage, pilot,
// shipsystems, display), the set-up before it (setup, levelfile), and what makes it
// checkable and replayable: the frame's inputs as one record filled by a source
// (frameinputs.h, inputsources, input), the one walk over the state behind the hash,
// snapshots, demos and the trace (statewalk.h, statehash, snapshot, demofile, replay, trace).
// It knows nothing of the links: the front end plugs their transports in (BattleLink).
#pragma once

// Runs one battle. The driver has set up the battle, loaded the battle palette and run the
// camera step once. Ends when the local ship is removed, when no opponent is left, when a
// one-player level's enemy homeworld is gone (missions of kind 1 only), or when a played
// demo has no more frames.
void RunBattle();

#include "battle/io/frameinputs.h"

// Frame steps 1 to 17: one whole frame, drawn and shown unless BattleDrawing is false.
void RunBattleFrame();

// The same frame with step 3's inputs given: nothing is read from the keyboard, the link or a
// demo, and nothing recorded (a frame simulated again, rollback.h).
void RunBattleFrameWith(const FrameInputs& inputs);

// Frame step 18: whether the battle goes on after this frame.
bool BattleContinues();
