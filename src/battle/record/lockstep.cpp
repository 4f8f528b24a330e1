#include "battle/record/lockstep.h"

#include "battle/io/input.h"
#include "battle/io/inputsources.h"
#include "battle/net/prediction.h"
#include "battle/net/rollback.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"

namespace {

// What the frame in progress took in (for the re-simulation check).
FrameInputs Taken;

} // namespace

void LockstepBattleStart() {
    StartLiveInputs();
    DemoBattleStart();
    if (!DemoPlaying() && BattleLink.LiveBattleStarts) BattleLink.LiveBattleStarts();
    if (!DemoPlaying()) PredictionBattleStarts();
    ResimulationCheckBattleStarts();
}

void LockstepControls() {
    FrameInputs& frame = Taken;
    frame.Inputs.clear();
    InputSource& source = DemoPlaying() ? DemoInputSource() : LiveInputSource();
    if (!source.Fill(frame)) return;
    ApplyFrameInputs(frame);
    // A predicted frame is recorded once it is confirmed.
    if (!PredictionRunning()) DemoKeepFrame(frame);
}

bool LockstepFrameEnd() {
    const bool same = ResimulationCheckFrameRan(Taken);
    if (PredictionRunning()) {
        // The confirmed frames' ends are checked and written in their own states.
        PredictionFrameEnds(Taken);
    } else {
        if (!DemoPlaying() && BattleLink.LiveFrameEnds) BattleLink.LiveFrameEnds();
        TraceFrameEnd();
    }
    ResimulationCheckNextFrame();
    return DemoFrameEnd() && same;
}

void LockstepBattleEnd() {
    ResimulationCheckBattleEnds();
    PredictionBattleEnds();
    TraceBattleEnd();
    DemoBattleEnd();
}
