// What battle frames give out besides their state: the sound effects they start and the
// events they tell the listener (events.h). When frames are simulated again (rollback.h),
// these must not come twice: while the ledger is kept it notes, for each frame that may still
// be simulated again, what the frame gave out, and a frame run again gives out only what no
// earlier run of it gave.
//
// What an earlier run gave and a later one does not is not taken back. A sound effect is left
// to end rather than cut short: the battle's effects are short (a shot, a blast, a second at
// most), and an effect stopped mid-way clicks, which the ear notices more than a shot heard
// that then did not happen. A listener's event (a rumble) is over before it could be taken
// back anyway.
#pragma once

#include <cstdint>

enum class GivenKind : std::uint8_t { Effect, ShipHit, ShipDestroyed, ChatTyping };

// Starts noting, with `frame` the frame about to run; and stops (everything is then given out
// as it comes, as when there is no ledger at all).
void StartOutputLedger(std::uint32_t frame);
void StopOutputLedger();
bool OutputLedgerKept();

// Before each run of frame `frame`: `again` when it ran before.
void LedgerFrameRuns(std::uint32_t frame, bool again);

// Forgets the frames before `frame`: they are never run again.
void LedgerForget(std::uint32_t frame);

// Whether the running frame gives out (kind, a, b) now; noted when the ledger is kept. A
// frame that gives the same thing twice (two ships firing alike) gives it twice.
bool GiveOnce(GivenKind kind, int a, int b = 0);
