// Prediction in a network battle whose link knows each frame's inputs only some time after
// the frame (the internet mode): the battle runs ahead of what is known. Its present frame
// takes this station's own inputs as they are given and, for every other player not heard for
// that frame yet, the inputs last heard repeated (no key). When a frame's inputs become known
// (confirmed) and differ from what the frame took, the frame and all after it up to the
// present are simulated again at once (rollback.h).
//
// Only confirmed frames count for what every station must agree on: the trace, the
// out-of-step watch and its hashes, the recorded demo and the end of the battle. After each
// live frame the battle is taken, frame by frame, to the state at the end of every frame
// confirmed since, those are written and checked there, and the present is taken back. A
// battle decided in a confirmed frame ends in that frame's state, so its announcement, the
// kills and the wins are those every station has.
//
// What the player sees and hears is the present: the frames simulated again are undrawn, and
// their sound effects and events go through the output ledger (given once).
#pragma once

#include <cstdint>

#include "battle/io/frameinputs.h"

// The frames the present may run ahead of the newest confirmed one (the rewind keeps one start
// more than this); beyond that the link waits.
constexpr std::uint32_t PredictedMost = 10;

// What the link gives a predicted battle (BattleLink.Predict).
struct FramePrediction {
    // The newest frame known with every frame before it (0: none).
    std::uint32_t (*Confirmed)() = nullptr;
    // Frame f's inputs, computed with the battle standing at the frame's start: the known ones
    // when f is confirmed, otherwise the predicted ones.
    void (*InputsOf)(std::uint32_t frame, FrameInputs& inputs) = nullptr;
    // The frame the present should have run up to by now (this station's newest own input
    // less its local delay); frames short of it are run at once, undrawn.
    std::uint32_t (*Goal)() = nullptr;
    // Confirmed frame f's inputs, before the frame's end is checked and written (the battle
    // stands at the end of frame f).
    void (*ConfirmedFrame)(std::uint32_t frame, const FrameInputs& inputs) = nullptr;
    // Waits (the waiting line) until frame f may run, Confirmed() + PredictedMost >= f. False:
    // the battle stops (the link lost, or the player left).
    bool (*AwaitRoom)(std::uint32_t frame) = nullptr;
};

// Whether the battle in progress is predicted.
bool PredictionRunning();
// The frame the present runs next (the frame the live input source fills).
std::uint32_t PredictedPresent();
// Something outside the frames changed the battle while it stood at a confirmed frame's end
// (a test hook): it is kept, and the frames after it simulated again.
void PredictedStateTouched();

// The battle loop's share (lockstep.cpp, loop.cpp).
void PredictionBattleStarts();
// Between two frames: room for the next one, and the frames confirmed meanwhile. False: the
// battle stops here (decided in a confirmed frame, or the link gave out).
bool PredictionFrameStarts();
// After the live frame ran with `inputs`: corrections, the frames short of the goal, the
// confirmed frames' ends.
void PredictionFrameEnds(const FrameInputs& inputs);
// Whether a confirmed frame decided the battle.
bool PredictionEnded();
// At the battle's end: the battle is left as the newest confirmed frame made it.
void PredictionBattleEnds();

// What the last predicted battle did.
struct PredictionCount {
    std::uint64_t Resimulated = 0; // frames simulated again for corrections
    std::uint64_t Corrected = 0;   // confirmed frames that differed from the prediction
    std::uint64_t Confirmed = 0;   // frames confirmed
    std::uint64_t Ahead = 0;       // sum over live frames of how far the present ran ahead
    std::uint64_t Live = 0;        // live frames
};
PredictionCount PredictionCounts();
