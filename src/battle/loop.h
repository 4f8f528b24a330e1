// The battle loop: one frame after another until the battle is decided.
#pragma once

// Runs one battle. The driver has set up the battle, loaded the battle palette and run the
// camera step once. Ends when the local ship is removed, when no opponent is left, when a
// one-player level's enemy homeworld is gone (missions of kind 1 only), or when a played
// demo has no more frames.
void RunBattle();

// Frame steps 1 to 17: one whole frame, drawn and shown unless BattleDrawing is false.
void RunBattleFrame();

// Frame step 18: whether the battle goes on after this frame.
bool BattleContinues();
