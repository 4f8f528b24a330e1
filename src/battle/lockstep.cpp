/*
 * Ties the battle loop to its input source, demo, re-simulation check and trace: LockstepControls
 * leaves the frame's inputs in Taken, and LockstepFrameEnd hands them to the check once the frame
 * has run.
 */
#include "battle/lockstep.h"

#include "battle/input.h"
#include "battle/inputsources.h"
#include "battle/replay.h"
#include "battle/rollback.h"
#include "battle/trace.h"

namespace {

// What the frame in progress took in (for the re-simulation check).
FrameInputs Taken;

} // namespace

void LockstepBattleStart() {
    StartLiveInputs();
    DemoBattleStart();
    if (!DemoPlaying() && BattleLink.LiveBattleStarts) BattleLink.LiveBattleStarts();
    ResimulationCheckBattleStarts();
}

void LockstepControls() {
    FrameInputs& frame = Taken;
    frame.Inputs.clear();
    InputSource& source = DemoPlaying() ? DemoInputSource() : LiveInputSource();
    if (!source.Fill(frame)) return;
    ApplyFrameInputs(frame);
    DemoKeepFrame(frame);
}

bool LockstepFrameEnd() {
    // The result is held until after DemoFrameEnd, so the trace and demo steps still run when it
    // is false.
    const bool same = ResimulationCheckFrameRan(Taken);
    if (!DemoPlaying() && BattleLink.LiveFrameEnds) BattleLink.LiveFrameEnds();
    ResimulationCheckNextFrame();
    TraceFrameEnd();
    return DemoFrameEnd() && same;
}

void LockstepBattleEnd() {
    ResimulationCheckBattleEnds();
    TraceBattleEnd();
    DemoBattleEnd();
}
