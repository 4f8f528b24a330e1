#include "frontend/games/demo.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battle/io/events.h"
#include "battle/loop.h"
#include "battle/net/rollback.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "frontend/games/campaign.h"
#include "frontend/program/startup.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/files/folders.h"
#include "machine/machine.h"
#include "machine/options.h"

namespace {

// The demo named by --playdemo or --timedemo, read and checked before the machine started.
Demo Loaded;

// Counts the frames of a demo: every battle's recorded frames.
std::uint64_t DemoFrames(const Demo& demo) {
    std::uint64_t n = 0;
    for (const DemoBattle& b : demo.Battles) n += b.Frames.size();
    return n;
}

// Headless, the end of the input script closes the machine. A demo brings its own input and
// plays to its end, so while it plays that close is put off (it comes back at once and is
// put off again). The window's close still ends the program.
void PutOffScriptEnd() {
    machine::SetCloseHandler(PutOffScriptEnd);
}

// A demo starts past the loading screen: every class's turned frames must be at hand.
void MakeAllShipFrames() {
    for (int c = 1; c <= 9; ++c)
        if (!FramesMade[c]) {
            FramesMade[c] = true;
            for (int f = 0; f < ShipFramesPerClass; ++f) TurnShipFrame(c, f);
        }
}

bool Environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// The fault DRELLVANE_UNSAVED_STATE plugs in (tests of the re-simulation check): a listener
// that breaks the rule that listeners leave the battle alone, by a count kept outside the
// state walk. Every seventh hit it hears costs the ship hit a point of energy.
void (*HeardBefore)(int) = nullptr;
unsigned HitsHeard = 0;
void UnsavedStateFault(int slot) {
    if (++HitsHeard % 7 == 0 && ObjectTable[slot].Energy > 0) --ObjectTable[slot].Energy;
    if (HeardBefore) HeardBefore(slot);
}

void PlugTestFaults() {
    if (!Environment("DRELLVANE_UNSAVED_STATE") || BattleEvents.ShipHit == UnsavedStateFault) return;
    HeardBefore = BattleEvents.ShipHit;
    BattleEvents.ShipHit = UnsavedStateFault;
    std::fprintf(stderr, "drellvane: test hook: a listener changes the battle by a count of its own\n");
}

// Runs battles until the demo has none left. The demo's start replaces set-up's; the
// palette, the battle view and the turned ship frames are the driver's share. With
// `frameSeconds`, the battles' frames alone are timed into it (a battle's start is not).
void PlayLoadedDemo(double* frameSeconds = nullptr) {
    MakeAllShipFrames();
    if (!machine::InWindow()) PutOffScriptEnd();
    // A battle the re-simulation check stopped ends the demo.
    while (!DemoFinished() && !ResimulationCheckFailed()) {
        FillRect(0, 0, 320, 240, VisiblePage, 0);
        FillRect(0, 0, 320, 240, HiddenPage, 0);
        SetClipRect(0, 0, 79, 199);
        LoadPaletteFile("pal1.pal");
        if (!frameSeconds) {
            RunBattle();
            continue;
        }
        // RunBattle's own steps, with the clock around the frames.
        LockstepBattleStart();
        const auto start = std::chrono::steady_clock::now();
        bool more = true;
        while (more) {
            RunBattleFrame();
            more = LockstepFrameEnd() && BattleContinues();
        }
        *frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        LockstepBattleEnd();
    }
    StopDemo();
    if (!machine::InWindow() && machine::Options.TimeDemo.empty())
        machine::SetCloseHandler(CloseWindowRequested);
}

TimeDemoResult TimeLoadedDemo(const Demo& demo) {
    TimeDemoResult r;
    // The set-up (above all the nine classes' turned frames) is timed apart from the play.
    const auto start = std::chrono::steady_clock::now();
    MakeAllShipFrames();
    StartDemoPlayback(demo);
    r.SetUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PlayLoadedDemo(&r.Seconds);
    r.Frames = DemoFrames(demo);
    r.Hash = StateHash();
    r.SharedHash = SharedStateHash();
    return r;
}

} // namespace

bool StartDemoOptions(std::string& error) {
    const machine::OptionsRecord& o = machine::Options;
    if (!o.TimeDemo.empty() && !o.PlayDemo.empty()) {
        error = "--playdemo and --timedemo cannot be used together";
        return false;
    }
    if (!o.TimeDemo.empty() && !ReadDemoFile(machine::ReadPath(o.TimeDemo), Loaded, error)) return false;
    if (!o.PlayDemo.empty() && !ReadDemoFile(machine::ReadPath(o.PlayDemo), Loaded, error)) return false;
    if (!o.Trace.empty() && !StartTraceFile(o.Trace, error)) return false;
    if (!o.Record.empty() && !StartDemoRecording(machine::WritePath(o.Record), error)) return false;
    // For tests: every frame of every battle simulated again and checked (rollback.h).
    if (Environment("DRELLVANE_RESIMULATION_CHECK")) SetResimulationCheck(true);
    return true;
}

bool CommandLineGame() {
    const machine::OptionsRecord& o = machine::Options;
    return o.Warp > 0 || !o.PlayDemo.empty() || !o.TimeDemo.empty();
}

void StartTimeDemoScreen() {
    PutOffScriptEnd();
    // StartUp is passed by, but the ship frames live in the blocks it would have obtained.
    ReserveShipImageBlocks();
    SetMode(1, 320);
    SetDoubleBuffer(241);
    SetStartAddress(0, 0);
    InitFonts();
    BuildTrigTables();
    PlaceHomeworlds();
    for (int n = 1; n <= 56; ++n) PrepareSprite(n);
}

bool PlayDemoFile(const std::string& path, std::string& error) {
    Demo demo;
    if (!ReadDemoFile(path, demo, error)) return false;
    StartDemoPlayback(demo);
    PlayLoadedDemo();
    return true;
}

bool TimeDemo(const std::string& path, TimeDemoResult& result, std::string& error) {
    Demo demo;
    if (!ReadDemoFile(path, demo, error)) return false;
    result = TimeLoadedDemo(demo);
    return true;
}

std::string TimeDemoLine(const TimeDemoResult& r) {
    char text[200];
    const double fps = r.Seconds > 0 ? static_cast<double>(r.Frames) / r.Seconds : 0;
    std::snprintf(text, sizeof text,
                  "frames: %" PRIu64 "\nseconds: %.3f\nframes per second: %.1f\nset-up seconds: %.3f\nhash: %016" PRIx64
                  "\nshared hash: %016" PRIx64,
                  r.Frames, r.Seconds, fps, r.SetUpSeconds, r.Hash, r.SharedHash);
    return text;
}

bool RunCommandLineGame(int& exitCode) {
    const machine::OptionsRecord& o = machine::Options;
    exitCode = 0;
    PlugTestFaults();
    if (!o.TimeDemo.empty()) {
        std::printf("%s\n", TimeDemoLine(TimeLoadedDemo(Loaded)).c_str());
        std::fflush(stdout);
        if (ResimulationCheckFailed()) exitCode = 1;
        return true;
    }
    if (!o.PlayDemo.empty()) {
        StartDemoPlayback(Loaded);
        PlayLoadedDemo();
        if (ResimulationCheckFailed()) exitCode = 1;
        return true;
    }
    if (o.Warp > 0) {
        std::int16_t level = static_cast<std::int16_t>(o.Warp);
        RunCampaign(level);
        return true;
    }
    return false;
}
