// What the out-of-step watch costs a network battle: keeping every frame's state for a replay
// from the last agreed checkpoint (a snapshot into the window), and, when such a replay is
// played, comparing each frame's state with the record field by field; both against the
// 16.7 ms a frame may take at 60 Hz, and against the simulated frame itself.
#include <benchmark/benchmark.h>

#include "budget.h"

#include "battle/loop.h"
#include "battle/net/checkpoints.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statecompare.h"
#include "battle/state/statehash.h"
#include "melee_fixture.h"

namespace {

// The fleet battle's state some way into it.
void FleetUnderWay() {
    const Demo demo = FleetDemo(600);
    StartDemoPlayback(demo);
    LockstepBattleStart();
    for (int f = 0; f < 600; ++f) RunBattleFrame();
    StopDemo();
}

void BM_FleetFrame(benchmark::State& state) {
    const Demo demo = FleetDemo(FleetFrames);
    StartDemoPlayback(demo);
    LockstepBattleStart();
    int frame = 0;
    for (auto _ : state) {
        if (frame == FleetFrames) {
            state.PauseTiming();
            LockstepBattleEnd();
            StartDemoPlayback(demo);
            LockstepBattleStart();
            frame = 0;
            state.ResumeTiming();
        }
        RunBattleFrame();
        ++frame;
    }
    StopDemo();
}

// One frame kept: its state saved into the window, which holds two checkpoints' worth.
void BM_KeepFrame(benchmark::State& state) {
    FleetUnderWay();
    CheckpointWindow window;
    window.Start(SaveBattleSnapshot());
    std::uint32_t frame = 0;
    const FrameInputs inputs{{{1, 16, 0}}};
    for (auto _ : state) {
        ++frame;
        window.Frame(frame, inputs, SaveBattleSnapshot());
        if (IsCheckpoint(frame) && frame > CheckpointEvery) window.From(frame - CheckpointEvery);
    }
    benchmark::DoNotOptimize(window.Last());
}

// One played frame compared with its record: the same state (its bytes), and one apart in a
// field (walked field by field).
void BM_CompareSameFrame(benchmark::State& state) {
    FleetUnderWay();
    const std::vector<std::uint8_t> recorded = SaveBattleSnapshot();
    for (auto _ : state) {
        const bool same = SaveBattleSnapshot() == recorded;
        benchmark::DoNotOptimize(same);
    }
}

void BM_CompareApartFrame(benchmark::State& state) {
    FleetUnderWay();
    const std::vector<std::uint8_t> recorded = SaveBattleSnapshot();
    ObjectTable[3].X += 1.0;
    for (auto _ : state) {
        std::string dump;
        SnapshotStateDump(recorded, dump);
        const FieldDifference d = FirstDifference(dump, StateDump());
        benchmark::DoNotOptimize(d.Found);
    }
}

BENCHMARK(BM_FleetFrame)->MinTime(1.0);
BENCHMARK(BM_KeepFrame)->MinTime(1.0);
BENCHMARK(BM_CompareSameFrame)->MinTime(1.0);
BENCHMARK(BM_CompareApartFrame)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    bench::SetBudget("BM_KeepFrame", bench::FrameSeconds, "the 16.7 ms frame", 1.0);
    bench::SetBudget("BM_CompareSameFrame", bench::FrameSeconds, "the 16.7 ms frame", 1.0);
    // Walked once per played file: only the first difference is told.
    bench::SetBudget("BM_CompareApartFrame", bench::FrameSeconds, "the 16.7 ms frame", 10.0);
    bench::Compare("BM_KeepFrame", "BM_FleetFrame", "keeping a frame against simulating it");
    return bench::RunBenchmarks(argc, argv);
}
