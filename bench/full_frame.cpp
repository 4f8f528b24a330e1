// The full battle frame against the 60 Hz budget of 16.7 ms, measured on the 16-ship fleet
// battle (tests/fixtures/fleet.demo, played as --timedemo plays it):
// the simulation and drawing, the frame's conversion from the planes through the DAC into
// the window's pixels (against a plain copy of those pixels and a plain palette look-up), the
// whole shown frame, and, when there is a display (run it under xvfb-run), the window's
// texture upload, its composing and its flip, each as its own line. With --write-melee FILE.demo it records
// the melee as a demo instead, and its final state hash as FILE.hash beside it (the committed fixtures
// tests/fixtures/melee.demo and melee.hash are made this way).
#include <benchmark/benchmark.h>

#include "budget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/setup/levelfile.h"
#include "battle/setup/setup.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle/view/camera.h"
#include "battle/view/display.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/input.h"
#include "machine/pc/video.h"
#include "machine/runtime/random.h"
#include "services/settings.h"
#include "services/xms.h"

#include "battle_scene.h"

namespace {

// The fleet battle as it stands after a few hundred frames: ships, shots and sparks on the
// screen.
void SetUpMidMelee() {
    static std::vector<std::uint8_t> mid;
    if (mid.empty()) {
        SetUpFleet();
        for (int f = 0; f < 300; ++f) RunBattleFrame();
        mid = SaveBattleSnapshot();
    }
    std::string error;
    LoadBattleSnapshot(mid, error);
}

// Every frame benchmark plays the same stretch of the fleet battle, its first SceneFrames
// frames over and over, so their times compare.
constexpr int SceneFrames = 4000;

void NextFrame(benchmark::State& state, int& frame) {
    if (++frame < SceneFrames && BattleContinues()) return;
    state.PauseTiming();
    StartDemoPlayback(FleetRecording());
    LockstepBattleStart();
    frame = 0;
    state.ResumeTiming();
}

// Simulation and drawing: headless, showing a frame returns at once.
void FullFrame(benchmark::State& state) {
    SetUpFleet();
    int frame = 0;
    for (auto _ : state) {
        RunBattleFrame();
        NextFrame(state, frame);
    }
}
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);

std::uint32_t Shown[640 * 240];
std::uint32_t Copied[640 * 240];
std::uint8_t Indices[320 * 240];

// The planes at the start address through the DAC into 32-bit pixels, as the window gets them.
void FrameConversion(benchmark::State& state) {
    SetUpMidMelee();
    int w = 0, h = 0;
    for (auto _ : state) {
        machine::RenderVisibleArgb(Shown, 640, w, h);
        benchmark::DoNotOptimize(Shown);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameConversion)->Unit(benchmark::kMicrosecond);

// What the conversion cannot beat: copying its own output, row by row.
void PlainCopyOfConversion(benchmark::State& state) {
    SetUpMidMelee();
    int w = 0, h = 0;
    machine::RenderVisibleArgb(Shown, 640, w, h);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y)
            std::memcpy(Copied + 640 * y, Shown + 640 * y, 4u * static_cast<unsigned>(w));
        benchmark::DoNotOptimize(Copied);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopyOfConversion)->Unit(benchmark::kMicrosecond);

// A plain 8-bit palette look-up of a whole frame of indices already in order.
void PaletteLookup(benchmark::State& state) {
    SetUpMidMelee();
    for (int i = 0; i < 320 * 240; ++i) Indices[i] = machine::Vga.Planes[i & 3][i >> 2];
    std::uint32_t dac[256];
    for (int i = 0; i < 256; ++i) dac[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
    benchmark::DoNotOptimize(dac);
    for (auto _ : state) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) Copied[640 * y + x] = dac[Indices[320 * y + x]];
        benchmark::DoNotOptimize(Copied);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PaletteLookup)->Unit(benchmark::kMicrosecond);

// The frame as the player gets it: simulation, drawing and conversion.
void FullShownFrame(benchmark::State& state) {
    SetUpFleet();
    int frame = 0, w = 0, h = 0;
    for (auto _ : state) {
        RunBattleFrame();
        machine::RenderVisibleArgb(Shown, 640, w, h);
        benchmark::DoNotOptimize(Shown);
        NextFrame(state, frame);
    }
}
BENCHMARK(FullShownFrame)->Unit(benchmark::kMicrosecond);

// In the window (only with a display). Real time: part of the work is the X server's. The
// window opens for these only, after the lines above: with it open every flip shows there.
bool OpenWindow(benchmark::State& state) {
    static std::string error;
    static const bool open = machine::detail::WindowOpen(false, 3, error);
    if (!open) state.SkipWithError(("no display (" + error + "); run under xvfb-run").c_str());
    return open;
}

void WindowUpload(benchmark::State& state) {
    if (!OpenWindow(state)) return;
    SetUpMidMelee();
    machine::detail::WindowConvert();
    for (auto _ : state) machine::detail::WindowUpload();
}
void WindowComposeAndFlip(benchmark::State& state) {
    if (!OpenWindow(state)) return;
    SetUpMidMelee();
    machine::detail::WindowConvert();
    machine::detail::WindowUpload();
    for (auto _ : state) {
        machine::detail::WindowCompose();
        machine::detail::WindowFlip();
    }
}
// Simulation, drawing, conversion, upload and flip: every step of a frame in the window.
void FullFrameInWindow(benchmark::State& state) {
    if (!OpenWindow(state)) return;
    SetUpFleet();
    int frame = 0;
    for (auto _ : state) {
        RunBattleFrame(); // its flip shows the frame in the window
        NextFrame(state, frame);
    }
}

int WriteMelee(const std::string& path) {
    SetUpMelee();
    std::string error;
    if (!StartDemoRecording(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    BattleDrawing = false;
    // The battle loop's own steps, with the player pressing Esc after 2000 frames so that the
    // recording ends however the fight goes.
    LockstepBattleStart();
    bool more = true;
    for (int frame = 1; more; ++frame) {
        if (frame == 2000) machine::PostKeystroke(27, 0x01);
        RunBattleFrame();
        more = LockstepFrameEnd() && BattleContinues();
    }
    LockstepBattleEnd();
    StopDemo();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StateHash()));
    std::string hashPath = path;
    if (hashPath.size() > 5 && hashPath.compare(hashPath.size() - 5, 5, ".demo") == 0)
        hashPath.resize(hashPath.size() - 5);
    hashPath += ".hash";
    std::FILE* f = std::fopen(hashPath.c_str(), "w");
    if (f == nullptr || std::fprintf(f, "%s\n", hash) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", hashPath.c_str());
        return 1;
    }
    std::printf("melee recorded: %s, hash %s (in %s)\n", path.c_str(), hash, hashPath.c_str());
    return 0;
}

BENCHMARK(WindowUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WindowComposeAndFlip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FullFrameInWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    StartGraphics(false);
    if (argc == 3 && std::string(argv[1]) == "--write-melee") return WriteMelee(argv[2]);
    const std::string frame = "the 16.7 ms frame";
    bench::SetBudget("FullFrame", bench::FrameSeconds, frame, 1.0);
    bench::SetBudget("FrameConversion", bench::FrameSeconds, frame, 0.2);
    bench::SetBudget("FullShownFrame", bench::FrameSeconds, frame, 0.3);
    bench::SetBudget("WindowUpload", bench::FrameSeconds, frame, 1.0);
    bench::SetBudget("WindowComposeAndFlip", bench::FrameSeconds, frame, 5.0);
    bench::SetBudget("FullFrameInWindow", bench::FrameSeconds, frame, 5.0);
    // The conversion's goal: within 3 times a plain copy of what it writes.
    bench::Compare("FrameConversion", "PlainCopyOfConversion");
    bench::Compare("FrameConversion", "PaletteLookup");
    bench::Compare("FullShownFrame", "FullFrame");
    const int rc = bench::RunBenchmarks(argc, argv);
    machine::detail::WindowClose();
    return rc;
}
