#include "battle/net/prediction.h"

#include <algorithm>
#include <cstdio>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/net/netbattle.h"
#include "battle/net/rollback.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/state.h"
#include "battle/view/display.h"

namespace {

struct Predicted {
    bool Running = false;
    BattleRewind Rewind;
    std::uint32_t Checked = 0; // confirmed frames compared with what they took
    std::uint32_t Done = 0;    // confirmed frames whose ends were checked and written
    bool Ended = false;
    bool Touched = false;
    bool Broken = false; // a confirmed frame fell out of the rewind: told once
    PredictionCount Count;
};
Predicted P;

const FramePrediction& Port() {
    return *BattleLink.Predict;
}

// Runs the frame Next() undrawn with its inputs (a frame short of the goal).
void RunUndrawn() {
    const std::uint32_t f = P.Rewind.Next();
    FrameInputs inputs;
    Port().InputsOf(f, inputs);
    BattleState.LastKey = 0;
    {
        const UndrawnFrames undrawn;
        RunBattleFrameWith(inputs);
    }
    P.Rewind.Ran(inputs);
}

// The frames confirmed since: each compared with what it took, and where it took something
// else the frames from it are simulated again.
void Correct() {
    const std::uint32_t upto = std::min(Port().Confirmed(), P.Rewind.Next() - 1);
    bool away = false; // the battle stands somewhere else than the present
    for (std::uint32_t c = P.Checked + 1; c <= upto; ++c) {
        const FrameInputs* took = P.Rewind.Inputs(c);
        if (took == nullptr || !P.Rewind.LoadStart(c)) {
            // Cannot be while the present waits for room; said, never hidden.
            if (!P.Broken)
                std::fprintf(stderr, "drellvane: prediction: frame %u confirmed after it was let go\n",
                             static_cast<unsigned>(c));
            P.Broken = true;
            P.Checked = c;
            continue;
        }
        away = true;
        FrameInputs known;
        Port().InputsOf(c, known);
        P.Checked = c;
        ++P.Count.Confirmed;
        if (known.Inputs == took->Inputs) continue;
        ++P.Count.Corrected;
        P.Rewind.Replace(c, known);
        P.Count.Resimulated += P.Rewind.Next() - c;
        P.Rewind.Resimulate(c);
        away = false;
    }
    if (away) P.Rewind.LoadStart(P.Rewind.Next());
}

// The ends of the confirmed frames, in order, in their own states.
void Confirm() {
    const std::uint32_t upto = std::min(P.Checked, P.Rewind.Next() - 1);
    bool away = false;
    for (std::uint32_t c = P.Done + 1; c <= upto && !P.Ended; ++c) {
        const FrameInputs* took = P.Rewind.Inputs(c);
        if (took == nullptr) {
            P.Done = c;
            continue;
        }
        const FrameInputs inputs = *took;
        if (c + 1 != P.Rewind.Next() || away) {
            P.Rewind.LoadStart(c + 1);
            away = c + 1 != P.Rewind.Next();
        }
        P.Touched = false;
        Port().ConfirmedFrame(c, inputs);
        if (BattleLink.LiveFrameEnds) BattleLink.LiveFrameEnds();
        if (P.Touched) {
            P.Rewind.Retake(c + 1);
            if (c + 1 < P.Rewind.Next()) {
                P.Count.Resimulated += P.Rewind.Next() - (c + 1);
                P.Rewind.Resimulate(c + 1);
                P.Rewind.LoadStart(c + 1);
            }
        }
        TraceFrameEnd();
        DemoKeepFrame(inputs);
        P.Done = c;
        if (BattleState.GameKind == NetworkGame && !NetworkBattleGoesOn()) {
            // Decided here: the battle stays as this frame left it.
            P.Ended = true;
            return;
        }
    }
    if (away) P.Rewind.LoadStart(P.Rewind.Next());
}

} // namespace

bool PredictionRunning() {
    return P.Running;
}

std::uint32_t PredictedPresent() {
    return P.Rewind.Next();
}

void PredictedStateTouched() {
    P.Touched = true;
}

void PredictionBattleStarts() {
    P.Rewind.Stop();
    P = Predicted{};
    if (BattleLink.Predict == nullptr) return;
    P.Running = true;
    P.Rewind.Start(1);
}

bool PredictionFrameStarts() {
    if (!P.Running) return true;
    if (P.Ended) return false;
    // The frame about to run may drop the oldest start kept: every frame from it on must be
    // compared first.
    if (!Port().AwaitRoom(P.Rewind.Next())) return false;
    Correct();
    Confirm();
    return !P.Ended;
}

void PredictionFrameEnds(const FrameInputs& inputs) {
    if (!P.Running) return;
    ++P.Count.Live;
    P.Count.Ahead += P.Rewind.Next() - 1 - std::min(Port().Confirmed(), P.Rewind.Next() - 1);
    P.Rewind.Ran(inputs);
    Correct();
    Confirm();
    // Frames short of the goal (the first frames, a delay grown), as far as there is room: no
    // further ahead of the newest confirmed frame written than the rewind keeps, so that no
    // confirmed frame falls out of it before its end is checked and written.
    while (!P.Ended && P.Rewind.Next() <= Port().Goal() && P.Rewind.Next() <= P.Done + PredictedMost &&
           !BattleLink.Lost && !BattleLink.Left) {
        RunUndrawn();
        Correct();
        Confirm();
    }
}

bool PredictionEnded() {
    return P.Ended;
}

void PredictionBattleEnds() {
    if (!P.Running) return;
    // Stopped otherwise (the link lost, left, out of step): as the newest confirmed frame left it.
    if (!P.Ended && P.Done + 1 != P.Rewind.Next()) P.Rewind.LoadStart(P.Done + 1);
    P.Rewind.Stop();
    P.Running = false;
}

PredictionCount PredictionCounts() {
    return P.Count;
}
