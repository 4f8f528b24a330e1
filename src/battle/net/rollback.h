// Re-simulation: the battle of a few frames ago simulated forward again to the present, in one
// go, when what some of those frames took in turns out different (a late input in a network
// battle whose remote inputs were predicted), or, to prove the battle deterministic, with the
// very same inputs (the re-simulation check).
//
// The rewind keeps, for the present and each of the frames before it, the battle as it stood
// at the frame's start (a snapshot, that is the state walk and nothing outside it), the
// scenery then (stars and sparks: pictures the deciding state leaves out) and the inputs the
// frame took. Frames simulated again are neither drawn nor shown, and what else they give out
// goes through the output ledger (outputledger.h): a sound effect or a listener's event that an
// earlier run of the frame gave is not given again; one the new run gives and no earlier run
// did is given now; one an earlier run gave and the new run does not is left to end.
// Everything else the player sees comes out of the new run: the camera, the messages on the
// screen and the stars are state; the sparks are taken back to the frame's start and flown on
// by the new run as drawn frames fly them, so an explosion both runs make appears once and
// one only the old run made is gone.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/io/frameinputs.h"
#include "battle/state/state.h"
#include "battle/state/statecompare.h"

class BattleRewind {
  public:
    // Frame starts kept: the present's and those of the frames before it that can be
    // simulated again (Kept - 1 of them).
    static constexpr int Kept = 11;

    // Starts over: the battle as it stands now is the start of frame `next`, the next to run
    // (frames counted as the caller counts them, from 1 in each battle, say). Starts the
    // output ledger.
    void Start(std::uint32_t next);
    // Forgets everything and stops the ledger.
    void Stop();
    bool Started() const { return Count != 0; }

    // After live frame Next() ran with `inputs`, LastKey as the frame left it: keeps them, and
    // the battle as it stands now as the start of the frame after it. The oldest frame is
    // dropped when more than Kept starts would be kept.
    void Ran(const FrameInputs& inputs);

    // The oldest frame that can be simulated again, and the frame to run next (whose start is
    // kept); Oldest() == Next() when none can.
    std::uint32_t Oldest() const;
    std::uint32_t Next() const;

    // The inputs kept for frame f, Oldest() <= f < Next(); nullptr for any other frame.
    const FrameInputs* Inputs(std::uint32_t frame) const;
    // Replaces them (a prediction corrected); false when the frame is not kept. The battle is
    // not touched until Resimulate.
    bool Replace(std::uint32_t frame, const FrameInputs& inputs);

    // Loads the start of frame `from` and simulates frames from..Next()-1 again with the
    // inputs kept for them, undrawn and unshown, keeping each frame's new start; the battle is
    // then the present as those inputs make it. False, with nothing done, when `from` cannot be
    // simulated again.
    bool Resimulate(std::uint32_t from);

    // Loads the battle as it stood at the start of frame f, Oldest() <= f <= Next() (the
    // state walk only: the sparks stay as they are); false, with nothing done, for another.
    bool LoadStart(std::uint32_t frame);
    // The battle as it stands now becomes the start kept for frame f (something outside the
    // frames changed it there); false when f is not kept. Frames after it are not touched
    // until Resimulate.
    bool Retake(std::uint32_t frame);

    // The re-simulation check: simulates the newest frame again with the same inputs and gives
    // the first field in which the battle then differs from what the first run left (none
    // found: the battle is exactly as it was). Nothing to check (no frame ran yet): none.
    FieldDifference RunNewestAgain();

  private:
    struct FrameStart {
        std::uint32_t Frame = 0;
        std::vector<std::uint8_t> State; // SaveBattleSnapshot
        Array1<Particle, ParticleCount> Sparks;
        std::uint16_t SparkCursor = 0;
        // What the frame took in, once it ran (not for the present's start).
        FrameInputs Inputs;
        std::uint8_t LastKey = 0;
    };
    // Frame f's start at f mod Kept, for the Count frames up to the present's, First the
    // oldest.
    std::vector<FrameStart> Ring = std::vector<FrameStart>(Kept);
    std::uint32_t First = 0;
    std::uint32_t Count = 0;

    FrameStart& At(std::uint32_t frame) { return Ring[frame % Kept]; }
    static void Keep(FrameStart& start, std::uint32_t frame);
    static void KeepAgain(FrameStart& start, std::uint32_t frame);
};

// The re-simulation check, a test mode that proves the battle deterministic under
// re-simulation (as prediction needs it): while it is on, every frame of every battle, right
// after it ran, is simulated again from its start with the same inputs, and the battle stops
// after the first frame that comes out different, with a message on standard error naming
// the frame (counted from 1 in each battle) and the first field that differs. Anything that
// touches the battle from outside the state walk (a value kept elsewhere that a frame reads,
// a listener that changes the battle) shows up at once.
void SetResimulationCheck(bool on);
bool ResimulationCheckOn();
// Whether it stopped a battle since it was turned on.
bool ResimulationCheckFailed();

// The battle loop's share (lockstep.cpp): before the first frame; after each frame ran with
// `inputs` (false: it came out different, the battle stops); and once the frame's end is
// done, the start of the next frame (what the link did after the frame is no frame's).
void ResimulationCheckBattleStarts();
bool ResimulationCheckFrameRan(const FrameInputs& inputs);
void ResimulationCheckNextFrame();
void ResimulationCheckBattleEnds();
