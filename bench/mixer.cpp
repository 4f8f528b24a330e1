// Mixing one second of the game's music with four effects, against one second of real time,
// and the same second rendered by libopenmpt for comparison.
#include <benchmark/benchmark.h>

#include "budget.h"

#include <libopenmpt/libopenmpt.hpp>

#include <fstream>
#include <iterator>

#include "machine/audio.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string Data = DRELL_DATA_DIR;

// One second: 1024 timer interrupts, each mixing what the card has played since.
void BM_MixOneSecondWithFourEffects(benchmark::State& state) {
    machine::AudioConfigure(false, "");
    SoundConfig = SoundConfigRecord{};
    SetVolumes(255, 255, 255);
    ReleaseSamples();
    const char* effects[] = {"FIRE.RAW", "EXPLODE.RAW", "PHASER.RAW", "WARP.RAW"};
    for (const char* e : effects) LoadSample((Data + "/" + e).c_str(), 0);
    if (!LoadModule((Data + "/music.dat").c_str()) || !StartMusic()) {
        state.SkipWithError("cannot start the music");
        return;
    }
    std::uint64_t now = machine::AudioVirtualTime();
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) PlaySample(static_cast<std::uint16_t>(2 * k), 22222, 0);
        now += 1000000000ull;
        machine::AudioAdvanceVirtualTime(now); // runs the timer 1024 times and plays the card
    }
    SoundShutdown();
}

void BM_OpenmptRendersOneSecond(benchmark::State& state) {
    openmpt::module mod(ReadAll(Data + "/music.dat"));
    mod.set_repeat_count(-1);
    std::vector<std::int16_t> buf(22222);
    for (auto _ : state) benchmark::DoNotOptimize(mod.read(22222, buf.size(), buf.data()));
}

} // namespace

BENCHMARK(BM_MixOneSecondWithFourEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenmptRendersOneSecond)->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) {
    // A second of sound must cost a sliver of a second of CPU.
    bench::SetBudget("BM_MixOneSecondWithFourEffects", 1.0, "one second of real time", 0.2);
    bench::SetBudget("BM_OpenmptRendersOneSecond", 1.0, "one second of real time", 0.2);
    bench::Compare("BM_MixOneSecondWithFourEffects", "BM_OpenmptRendersOneSecond");
    return bench::RunBenchmarks(argc, argv);
}
