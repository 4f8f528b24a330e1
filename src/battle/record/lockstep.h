// The battle loop's hooks for lockstep play: every station of a linked game computes the
// whole battle from the players' inputs, and a demo or a trace keeps what it computed. Around
// each battle and each frame these take the inputs from the live source or the demo being
// played, record them, and write the trace.
#pragma once

// Before the first frame: records the start, or replaces it by the demo's.
void LockstepBattleStart();
// Frame step 3: one frame's inputs from the keyboard and the link (recorded while recording),
// or from the demo being played, applied.
void LockstepControls();
// After each frame: writes the trace; false when a played demo has no more frames.
bool LockstepFrameEnd();
// After the last frame: closes the recorded battle and saves the file; with a trace, writes
// the battle's shared hash on standard error.
void LockstepBattleEnd();
