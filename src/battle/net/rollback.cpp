/*
 * Keeps the starts of the latest frames in a ring and runs frames again from any of them. Start
 * stores the first one; after each live frame Ran files that frame's inputs and stores the start
 * of the next. Replace changes only the stored inputs, and Resimulate then loads a start, runs
 * forward to the present and overwrites the later starts. The check at the end drives one such
 * rewind of its own: it runs each frame twice and compares the two results.
 */
#include "battle/net/rollback.h"

#include <cstdio>

#include "battle/io/outputledger.h"
#include "battle/loop.h"
#include "battle/state/snapshot.h"
#include "battle/state/statehash.h"
#include "battle/state/statewalk.h"
#include "battle/view/display.h"

void BattleRewind::Keep(FrameStart& start, std::uint32_t frame) {
    start.Frame = frame;
    SaveBattleSnapshot(start.State);
    start.Sparks = BattleState.Particles;
    start.SparkCursor = BattleState.ParticleCursor;
    // Cleared because the frame starting here has not run yet; Ran fills in both values
    // afterwards.
    start.Inputs.Inputs.clear();
    start.LastKey = 0;
}

// The battle as it stands now as frame f's start; what the frame took in stays.
void BattleRewind::KeepAgain(FrameStart& start, std::uint32_t frame) {
    // Moved out first, since Keep clears the inputs and the key.
    FrameInputs inputs = std::move(start.Inputs);
    const std::uint8_t key = start.LastKey;
    Keep(start, frame);
    start.Inputs = std::move(inputs);
    start.LastKey = key;
}

void BattleRewind::Start(std::uint32_t next) {
    First = next;
    Count = 1;
    Keep(At(next), next);
    StartOutputLedger(next);
}

void BattleRewind::Stop() {
    Count = 0;
    StopOutputLedger();
}

std::uint32_t BattleRewind::Oldest() const {
    return First;
}

std::uint32_t BattleRewind::Next() const {
    // With First 5 and Count 3 the starts of 5, 6 and 7 are kept, and 7 runs next.
    return Count == 0 ? First : First + Count - 1;
}

void BattleRewind::Ran(const FrameInputs& inputs) {
    if (Count == 0) return;
    const std::uint32_t ran = Next();
    FrameStart& start = At(ran);
    start.Inputs = inputs;
    start.LastKey = BattleState.LastKey;
    // A full ring has to let its oldest start go, because the new one takes its place: with frames
    // 1 to 11 kept, the start of 12 goes to 12 % 11 = 1, where frame 1 was. Count then stays at
    // Kept.
    if (Count == Kept) {
        ++First;
        LedgerForget(First);
    } else {
        ++Count;
    }
    Keep(At(ran + 1), ran + 1);
    LedgerFrameRuns(ran + 1, false);
}

const FrameInputs* BattleRewind::Inputs(std::uint32_t frame) const {
    // The present's start is kept too, but that frame has taken no inputs yet, so it is refused
    // here.
    if (Count == 0 || frame < First || frame >= Next()) return nullptr;
    return &Ring[frame % Kept].Inputs;
}

bool BattleRewind::Replace(std::uint32_t frame, const FrameInputs& inputs) {
    if (Count == 0 || frame < First || frame >= Next()) return false;
    At(frame).Inputs = inputs;
    return true;
}

bool BattleRewind::Resimulate(std::uint32_t from) {
    if (Count == 0 || from < First || from >= Next()) return false;
    const FrameStart& start = At(from);
    std::string error;
    if (!LoadBattleSnapshot(start.State, error)) return false;
    // The snapshot leaves the sparks out, so they are put back separately.
    BattleState.Particles = start.Sparks;
    BattleState.ParticleCursor = start.SparkCursor;

    const std::uint32_t next = Next();
    {
        const UndrawnFrames undrawn;
        for (std::uint32_t f = from; f < next; ++f) {
            FrameStart& frame = At(f);
            // The start of `from` was just loaded and still holds; each later start follows from
            // the new run and must be taken again, keeping its own inputs.
            if (f != from) KeepAgain(frame, f);
            LedgerFrameRuns(f, true);
            BattleState.LastKey = frame.LastKey;
            RunBattleFrameWith(frame.Inputs);
        }
        Keep(At(next), next);
    }
    // The present has not run yet, so the ledger is set back to a first run.
    LedgerFrameRuns(next, false);
    return true;
}

bool BattleRewind::LoadStart(std::uint32_t frame) {
    // Unlike Resimulate, this accepts Next() itself, which is how a caller returns to the present.
    if (Count == 0 || frame < First || frame > Next()) return false;
    std::string error;
    return LoadBattleSnapshot(At(frame).State, error);
}

bool BattleRewind::Retake(std::uint32_t frame) {
    if (Count == 0 || frame < First || frame > Next()) return false;
    KeepAgain(At(frame), frame);
    return true;
}

FieldDifference BattleRewind::RunNewestAgain() {
    if (Count < 2) return {};
    // A copy, because Resimulate overwrites this very start.
    const std::vector<std::uint8_t> first = At(Next()).State;
    if (!Resimulate(Next() - 1)) return {};
    const std::vector<std::uint8_t>& again = At(Next()).State;
    // The same bytes are the same state; only states apart in something are walked.
    if (again == first) return {};
    std::string before;
    if (!SnapshotStateDump(first, before, true)) return {};
    FieldDifference d = FirstDifference(before, StateDumpOf(LiveState(), true));
    if (!d.Found) {
        // Apart in bytes but not in the dump: name it all the same.
        d.Found = true;
        d.Field = "the snapshot";
        d.First = std::to_string(first.size()) + " bytes";
        d.Second = std::to_string(again.size()) + " bytes";
    }
    return d;
}

namespace {

struct Check {
    bool On = false;
    bool Failed = false;
    BattleRewind Rewind;
    std::uint32_t Frame = 0;     // the last frame run, from 1 in each battle
    std::uint32_t Checked = 0;   // frames simulated again in this battle
    bool Stopped = false;        // this battle
};
Check C;

} // namespace

void SetResimulationCheck(bool on) {
    // Stops the ledger before the rewind is replaced by a fresh one.
    C.Rewind.Stop();
    C = Check{};
    C.On = on;
}

bool ResimulationCheckOn() {
    return C.On;
}

bool ResimulationCheckFailed() {
    return C.Failed;
}

void ResimulationCheckBattleStarts() {
    if (!C.On) return;
    C.Frame = 0;
    C.Checked = 0;
    C.Stopped = false;
    C.Rewind.Start(1);
}

bool ResimulationCheckFrameRan(const FrameInputs& inputs) {
    if (!C.On || C.Stopped) return !C.Stopped;
    ++C.Frame;
    C.Rewind.Ran(inputs);
    const FieldDifference d = C.Rewind.RunNewestAgain();
    ++C.Checked;
    if (!d.Found) return true;
    std::fprintf(stderr,
                 "drellvane: re-simulation check: frame %u came out different when simulated again: %s was %s, "
                 "then %s\n",
                 static_cast<unsigned>(C.Frame), d.Field.c_str(), d.First.c_str(), d.Second.c_str());
    C.Stopped = true;
    C.Failed = true;
    return false;
}

void ResimulationCheckNextFrame() {
    if (!C.On || C.Stopped) return;
    // Starting over makes this state the next frame's start, with one start kept; the following
    // Ran makes it two, just enough for RunNewestAgain.
    C.Rewind.Start(C.Frame + 1);
}

void ResimulationCheckBattleEnds() {
    if (!C.On) return;
    if (!C.Stopped)
        std::fprintf(stderr, "drellvane: re-simulation check: %u frames simulated again, no difference\n",
                     static_cast<unsigned>(C.Checked));
    C.Rewind.Stop();
}
