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

#include "battle/camera.h"
#include "battle/display.h"
#include "battle/levelfile.h"
#include "battle/lockstep.h"
#include "battle/loop.h"
#include "battle/setup.h"
#include "battle/shipimages.h"
#include "battle/sprites.h"
#include "battle/state.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/detail.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/random.h"
#include "machine/video.h"
#include "services/settings.h"
#include "services/xms.h"

#include "../tests/headless_screen.h"

namespace {

// The melee as a level record: the player's Galaxy among seven allies and eight hostile
// ships of every class, around DS9.
LevelRecord MeleeRecord() {
    std::vector<std::uint8_t> b(LevelRecordBytes, 0);
    auto put32 = [&](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    const char* line = "Melee over DS9";
    b[0] = static_cast<std::uint8_t>(std::strlen(line));
    std::memcpy(&b[1], line, std::strlen(line));
    b[505] = 15;
    b[506] = 1;
    for (int s = 1; s <= 16; ++s) {
        b[506 + s] = static_cast<std::uint8_t>((s - 1) % 9 + 1);
        if (s >= 2) b[521 + s] = s % 2; // odd slots hostile
        const int angle = (s - 1) * 22;
        put32(534 + 4 * s, 7000 + CosTable(angle) * 700 / 500);
        put32(598 + 4 * s, 5000 + SinTable(angle) * 500 / 500);
        const int heading = (angle + 180) % 360;
        b[664 + 2 * s] = static_cast<std::uint8_t>(heading & 0xFF);
        b[665 + 2 * s] = static_cast<std::uint8_t>(heading >> 8);
    }
    b[698] = 0;
    b[699] = 0;
    return DecodeLevelRecord(b.data());
}

// Headless without an input script the machine asks to close at once; a measuring run has
// no one to ask, so it stays.
void StayOpen() {
    machine::SetCloseHandler(StayOpen);
}

void StartGraphics() {
    StartHeadlessScreen(StayOpen);
    PrepareBattleDrawing();
    // The blocks StartUp would have obtained: the turned frames are drawn from them.
    if (!AllocateShipImageBlocks()) {
        std::fprintf(stderr, "no extended memory for the ship images\n");
        std::exit(1);
    }
    Settings.GameSpeed = 2;
    Settings.SoundEffects = false;
    for (int c = 1; c <= 9; ++c) Settings.ShipName[c] = "Ship";
    LoadPaletteFile(DRELL_DATA_DIR "/pal1.pal");
}

// Set-up of the melee without the screens: layout, the common end, a clean history.
void SetUpMelee() {
    machine::RandSeed = 1;
    BattleState.GameKind = OnePlayer;
    BattleState.LocalSlot = 1;
    BattleState.Level = 1;
    CommonStart();
    LayOutOnePlayerLevel(MeleeRecord());
    for (int c = 1; c <= 9; ++c)
        if (InBattle[c] && !FramesMade[c]) {
            FramesMade[c] = true;
            for (int f = 0; f < ShipFramesPerClass; ++f) TurnShipFrame(c, f);
        }
    CommonEnd();
    ClearBattleHistory();
    SetClipRect(0, 0, 79, 199);
    CameraStep();
}

// The scene of the measurements: the drawing set up as for the melee (all nine classes'
// frames turned), then the fleet battle's start and recorded inputs.
void SetUpFleet() {
    static Demo fleet;
    if (fleet.Battles.empty()) {
        std::string error;
        if (!ReadDemoFile(DRELL_SOURCE_DIR "/tests/fixtures/fleet.demo", fleet, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
    }
    SetUpMelee();
    StartDemoPlayback(fleet);
    LockstepBattleStart();
    CameraStep();
}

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

// Simulation and drawing: headless, showing a frame returns at once.
void FullFrame(benchmark::State& state) {
    SetUpFleet();
    const std::vector<std::uint8_t> start = SaveBattleSnapshot();
    std::string error;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        RunBattleFrame();
        ++frames;
        if (!BattleContinues()) {
            state.PauseTiming();
            LoadBattleSnapshot(start, error);
            state.ResumeTiming();
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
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
    const std::vector<std::uint8_t> start = SaveBattleSnapshot();
    std::string error;
    int w = 0, h = 0;
    for (auto _ : state) {
        RunBattleFrame();
        machine::RenderVisibleArgb(Shown, 640, w, h);
        benchmark::DoNotOptimize(Shown);
        if (!BattleContinues()) {
            state.PauseTiming();
            LoadBattleSnapshot(start, error);
            state.ResumeTiming();
        }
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
    const std::vector<std::uint8_t> start = SaveBattleSnapshot();
    std::string error;
    for (auto _ : state) {
        RunBattleFrame(); // its flip shows the frame in the window
        if (!BattleContinues()) {
            state.PauseTiming();
            LoadBattleSnapshot(start, error);
            state.ResumeTiming();
        }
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
    StartGraphics();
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
