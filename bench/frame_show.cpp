// Cost of showing one frame: the planes read through the start address and pel panning,
// looked up in the DAC and written as the window's 32-bit pixels, against the 16.7 ms a
// frame has at 60 Hz.
#include <benchmark/benchmark.h>

#include "budget.h"

#include "machine/detail/parts.h"
#include "machine/pc/video.h"

namespace {

std::uint32_t Pixels[640 * 400];

void Fill() {
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 65536; ++i) machine::Vga.Planes[p][i] = static_cast<std::uint8_t>(i * 7 + p * 31);
    machine::detail::LoadDefaultPalette();
}

// The timed part: the display as it is set, shown frame after frame.
void ShowFrames(benchmark::State& state) {
    int w = 0, h = 0;
    for (auto _ : state) {
        machine::RenderVisibleArgb(Pixels, 640, w, h);
        benchmark::DoNotOptimize(Pixels);
        benchmark::ClobberMemory();
    }
}

void BM_ShowGraphicsFrame(benchmark::State& state) {
    Fill();
    machine::SetDisplay(machine::Display::Graphics240);
    machine::Vga.StartAddress = 19280;
    machine::Vga.PelPanning = static_cast<std::uint8_t>(state.range(0));
    ShowFrames(state);
}
BENCHMARK(BM_ShowGraphicsFrame)->Arg(0)->Arg(2);

void BM_ShowTextScreen(benchmark::State& state) {
    machine::SetDisplay(machine::Display::Text);
    ShowFrames(state);
}
BENCHMARK(BM_ShowTextScreen);

} // namespace

int main(int argc, char** argv) {
    machine::detail::UseVirtualTime(true);
    bench::SetBudget("BM_ShowGraphicsFrame", bench::FrameSeconds, "the 16.7 ms frame", 2.0);
    bench::SetBudget("BM_ShowTextScreen", bench::FrameSeconds, "the 16.7 ms frame", 2.0);
    return bench::RunBenchmarks(argc, argv);
}
