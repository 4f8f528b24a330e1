// Cost of one simulated frame of the 16-ship fleet battle (the committed recording's),
// without drawing, against the 16.7 ms a frame may take at 60 Hz. Goal: well under 0.1 % of it.
#include <benchmark/benchmark.h>

#include "budget.h"

#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "melee_fixture.h"

namespace {

void BM_FleetFrame(benchmark::State& state) {
    const Demo demo = FleetDemo(FleetFrames);
    StartDemoPlayback(demo);
    LockstepBattleStart();
    int frame = 0;
    for (auto _ : state) {
        if (frame == FleetFrames) {
            // The recording is done: start the same battle again, off the clock.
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

BENCHMARK(BM_FleetFrame)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // One simulated frame, without drawing, against the 60 Hz frame.
    bench::SetBudget("BM_FleetFrame", bench::FrameSeconds, "the 16.7 ms frame", 0.1);
    return bench::RunBenchmarks(argc, argv);
}
