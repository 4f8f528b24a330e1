#include "battle/lockstep.h"

#include "battle/input.h"
#include "battle/inputsources.h"
#include "battle/replay.h"
#include "battle/trace.h"

void LockstepBattleStart() {
    StartLiveInputs();
    DemoBattleStart();
    if (!DemoPlaying() && BattleLink.LiveBattleStarts) BattleLink.LiveBattleStarts();
}

void LockstepControls() {
    FrameInputs frame;
    InputSource& source = DemoPlaying() ? DemoInputSource() : LiveInputSource();
    if (!source.Fill(frame)) return;
    ApplyFrameInputs(frame);
    DemoKeepFrame(frame);
}

bool LockstepFrameEnd() {
    if (!DemoPlaying() && BattleLink.LiveFrameEnds) BattleLink.LiveFrameEnds();
    TraceFrameEnd();
    return DemoFrameEnd();
}

void LockstepBattleEnd() {
    TraceBattleEnd();
    DemoBattleEnd();
}
