// What re-simulation costs the fleet battle (16 ships, the committed recording's): the ten
// frames before the present simulated again from the start of the oldest, in one go, as a
// late input in a predicted network battle asks (goal: under 1 % of the 16.7 ms frame); and
// keeping a frame's start and inputs, which every live frame pays. The battle's scenery moves
// as in a drawn battle. Each figure is the median of the repetitions, with the live frame
// itself beside it.
#include <benchmark/benchmark.h>

#include "budget.h"

#include "battle/loop.h"
#include "battle/net/rollback.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/view/display.h"
#include "melee_fixture.h"

namespace {

constexpr int UnderWay = 600;

// The fleet battle some way into it, its last frames kept.
void FleetUnderWay(BattleRewind& rewind, Demo& demo) {
    demo = FleetDemo(UnderWay + 1000);
    StartDemoPlayback(demo);
    LockstepBattleStart();
    rewind.Start(1);
    for (int f = 1; f <= UnderWay; ++f) {
        RunBattleFrame();
        rewind.Ran(demo.Battles[0].Frames[f - 1]);
    }
}

void BM_FleetFrame(benchmark::State& state) {
    BattleSceneryMoves = true;
    BattleRewind rewind;
    Demo demo;
    FleetUnderWay(rewind, demo);
    rewind.Stop();
    int frame = UnderWay;
    for (auto _ : state) {
        if (frame == UnderWay + 1000) {
            state.PauseTiming();
            FleetUnderWay(rewind, demo);
            rewind.Stop();
            frame = UnderWay;
            state.ResumeTiming();
        }
        RunBattleFrame();
        ++frame;
    }
    StopDemo();
    BattleSceneryMoves = false;
}

// Ten frames simulated again: the start of the oldest loaded, ten frames run, each new start
// kept. The inputs are the kept ones, so every round starts from the same battle.
void BM_ResimulateTenFrames(benchmark::State& state) {
    BattleSceneryMoves = true;
    BattleRewind rewind;
    Demo demo;
    FleetUnderWay(rewind, demo);
    StopDemo();
    const std::uint32_t from = rewind.Next() - 10;
    for (auto _ : state) {
        if (!rewind.Resimulate(from)) state.SkipWithError("the frames are not kept");
    }
    rewind.Stop();
    BattleSceneryMoves = false;
}

// A live frame's share: its inputs and the battle's start of the next frame kept.
void BM_KeepFrame(benchmark::State& state) {
    BattleRewind rewind;
    Demo demo;
    FleetUnderWay(rewind, demo);
    StopDemo();
    const FrameInputs inputs = demo.Battles[0].Frames[UnderWay];
    for (auto _ : state) rewind.Ran(inputs);
    rewind.Stop();
}

BENCHMARK(BM_FleetFrame)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResimulateTenFrames)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeepFrame)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    bench::SetBudget("BM_ResimulateTenFrames", bench::FrameSeconds, "the 16.7 ms frame", 1.0);
    bench::SetBudget("BM_KeepFrame", bench::FrameSeconds, "the 16.7 ms frame", 0.1);
    bench::SetBudget("BM_FleetFrame", bench::FrameSeconds, "the 16.7 ms frame", 0.1);
    bench::Compare("BM_ResimulateTenFrames", "BM_FleetFrame", "ten frames simulated again / one live frame");
    bench::Compare("BM_KeepFrame", "BM_FleetFrame", "a frame kept / one live frame");
    return bench::RunBenchmarks(argc, argv);
}
