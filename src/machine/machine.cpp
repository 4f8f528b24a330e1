#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "machine/audio.h"
#include "machine/clock.h"
#include "machine/detail.h"
#include "machine/input.h"
#include "machine/ipx_detail.h"
#include "machine/memory.h"
#include "machine/options.h"
#include "machine/runerror.h"
#include "machine/video.h"

namespace machine {

OptionsRecord Options;

namespace {

void EndByDefault() {
    Halt(0);
}

CloseHandler OnClose = EndByDefault;
bool CloseRequested = false;
std::uint64_t IgnoredSince = 0;
bool Window = false;
bool Started = false;
int ShotNumber = 0;

} // namespace

bool InWindow() {
    return Window;
}

void SetCloseHandler(CloseHandler handler) {
    OnClose = handler;
}

void RequestClose() {
    if (!CloseRequested) IgnoredSince = detail::TimeNanos();
    CloseRequested = true;
}

bool MachineStart() {
    if (Started) return true;
    InstallFaultTraps();
    detail::LoadDefaultPalette();
    XmsSetLimit(Options.XmsLimitKb);
    EmsSetLimit(Options.EmsLimitKb);
    MouseSetRange(0, 0, 319, 199);

    // A PC with our card has this in its environment.
    if (!std::getenv("BLASTER")) setenv("BLASTER", "A220 I7 D1 H5 T6", 1);

    std::string error;
    if (!Options.InputFile.empty() && !detail::ScriptLoad(Options.InputFile, error)) {
        std::fprintf(stderr, "drellvane: %s\n", error.c_str());
        std::exit(2);
    }
    if (!Options.DataDir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(Options.DataDir, ec);
        if (ec) {
            std::fprintf(stderr, "drellvane: cannot change to the data folder %s: %s\n",
                         Options.DataDir.c_str(), ec.message().c_str());
            std::exit(2);
        }
    }
    detail::UseVirtualTime(Options.Headless && !Options.Realtime);
    detail::UseRealTimeHeadless(Options.Headless && Options.Realtime);
    detail::ScriptEndsRun(Options.Headless);
    if (!Options.Headless) {
        if (!detail::WindowOpen(Options.Fullscreen, Options.Scale, error)) {
            std::fprintf(stderr,
                         "drellvane: no window can be opened (%s); run with --headless to play without one\n",
                         error.c_str());
            return false;
        }
        Window = true;
    }
    AudioConfigure(Window, Options.AudioOut);
    Started = true;
    return true;
}

void TakeInAll() {
    detail::WindowPoll();
    detail::ScriptStep();
    TakeInEvents();
    if (CloseRequested) {
        if (OnClose) {
            const CloseHandler h = OnClose;
            OnClose = nullptr; // once: whatever it runs may wait again
            CloseRequested = false;
            h();
        } else if (!Window && detail::TimeNanos() - IgnoredSince > 60ull * 1000000000ull) {
            // Headless with the script over and the program still waiting: nothing can ever
            // come, so the run ends rather than hang.
            std::fprintf(stderr, "drellvane: input script ended; stopping\n");
            Halt(0);
        }
    }
}

bool WriteScreenshot(const std::string& file) {
    static std::uint8_t rgb[640 * 400 * 3];
    int w = 0, h = 0;
    RenderVisible(rgb, w, h);
    if (Window) {
        // For checking the window against the frame store: the store's own picture beside it.
        if (std::getenv("DRELLVANE_SHOT_REFERENCE")) detail::WritePng(file + ".store.png", rgb, w, h);
        if (!detail::WindowReadBack(rgb, w, h))
            std::fprintf(stderr, "drellvane: the window could not be read back\n");
    }
    return detail::WritePng(file, rgb, w, h);
}

namespace detail {

void HoldReport() {
    if (!Window) return;
    OnClose = nullptr;
    CloseRequested = false;
    KeyboardQueueFlush();
    const std::uint64_t until = TimeNanos() + 60ull * 1000000000ull;
    while (!CloseRequested && KeyboardQueueCount() == 0 && TimeNanos() < until) WaitRetrace();
}

void ScreenshotKey() {
    char name[32];
    std::snprintf(name, sizeof name, "drellvane-%03d.png", ++ShotNumber);
    if (WriteScreenshot(name)) std::fprintf(stderr, "drellvane: wrote %s\n", name);
}

} // namespace detail

void MachineStop() {
    static bool stopped = false;
    if (stopped) return;
    stopped = true;
    if (!Options.Screenshot.empty() && Started && !WriteScreenshot(Options.Screenshot))
        std::fprintf(stderr, "drellvane: cannot write %s\n", Options.Screenshot.c_str());
    detail::IpxStop();
    AudioShutdown();
    detail::WindowClose();
    Window = false;
}

} // namespace machine
