// The full battle frame (simulation, drawing, showing) against the 60 Hz budget of 16.7 ms,
// measured on the 16-ship melee. With --write-melee FILE.demo it records the melee as a demo
// instead, and its final state hash as FILE.hash beside it (the committed fixtures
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
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/random.h"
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

void FullFrame(benchmark::State& state) {
    SetUpMelee();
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

} // namespace

int main(int argc, char** argv) {
    StartGraphics();
    if (argc == 3 && std::string(argv[1]) == "--write-melee") return WriteMelee(argv[2]);
    // The whole frame (simulation, drawing, showing) against the 60 Hz frame.
    bench::SetBudget("FullFrame", bench::FrameSeconds, "the 16.7 ms frame", 1.0);
    return bench::RunBenchmarks(argc, argv);
}
