#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "machine/detail/parts.h"
#include "machine/files/folders.h"
#include "machine/files/png.h"
#include "machine/ipx/detail/ipx.h"
#include "machine/net/detail/hub_link.h"
#include "machine/net/detail/port_mapping.h"
#include "machine/options.h"
#include "machine/pc/audio.h"
#include "machine/pc/clock.h"
#include "machine/pc/input.h"
#include "machine/pc/memory.h"
#include "machine/pc/video.h"
#include "machine/runtime/runerror.h"
#include "machine/serial/detail/uart.h"
#include "machine/serial/ports.h"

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

CloseHandler CurrentCloseHandler() {
    return OnClose;
}

void RequestClose() {
    if (!CloseRequested) IgnoredSince = detail::TimeNanos();
    CloseRequested = true;
}

void EnterDataFolder() {
    static bool entered = false;
    if (entered) return;
    entered = true;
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

    EnterDataFolder();
    std::string error;
    // What stands behind the COM ports is opened in the data folder (a phone book may live there).
    if (!detail::OpenComLines(error)) {
        std::fprintf(stderr, "drellvane: %s\n", error.c_str());
        std::exit(2);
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
#ifdef __EMSCRIPTEN__
    // A page has no audio thread: the card and the music timer run in the game's own waits,
    // on the real clock in the page, and the page plays what the card played.
    if (Window) detail::UseRealTimeHeadless(true);
    AudioConfigure(false, Options.AudioOut);
#else
    AudioConfigure(Window, Options.AudioOut);
#endif
    Started = true;
    return true;
}

namespace {
std::uint32_t FocusLossCount = 0;
}

std::uint32_t FocusLosses() {
    return FocusLossCount;
}

void NoteFocusLost() {
    ++FocusLossCount;
}

void TakeInAll() {
    detail::WindowPoll();
    detail::ScriptStep();
    TakeInEvents();
    detail::ComIntake();
    detail::IpxIntake();
    detail::HubIntake();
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

namespace {

// The window's picture (RGB) in the frame's own palette: every pixel's colour found back in
// it. False when the window shows a colour the palette does not hold.
bool ToPaletteIndices(const std::uint8_t* rgb, int pixels, const std::uint8_t palette[256][3], int colours,
                      std::uint8_t* indices) {
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    for (int i = colours - 1; i >= 0; --i) // the first entry of a colour wins
        index[(std::uint32_t{palette[i][0]} << 16) | (std::uint32_t{palette[i][1]} << 8) | palette[i][2]] =
            static_cast<std::uint8_t>(i);
    for (int p = 0; p < pixels; ++p) {
        const std::uint8_t* c = rgb + 3 * p;
        const auto it = index.find((std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
        if (it == index.end()) return false;
        indices[p] = it->second;
    }
    return true;
}

} // namespace

bool WriteScreenshot(const std::string& name) {
    const std::string file = WritePath(name);
    static std::uint8_t indices[640 * 400];
    static std::uint8_t palette[256][3];
    int w = 0, h = 0, colours = 0;
    RenderVisibleIndexed(indices, w, h, palette, colours);
    // A shot is what the screen shows: of two entries of one colour the first stands for
    // both, so the same picture gives the same file whether it was seen in the window or not.
    std::uint8_t first[256];
    for (int i = 0; i < colours; ++i) {
        first[i] = static_cast<std::uint8_t>(i);
        for (int j = 0; j < i; ++j)
            if (std::memcmp(palette[i], palette[j], 3) == 0) {
                first[i] = static_cast<std::uint8_t>(j);
                break;
            }
    }
    for (int p = 0; p < w * h; ++p) indices[p] = first[indices[p]];
    std::string error;
    if (Window) {
        // For checking the window against the frame store: the store's own picture beside it.
        if (std::getenv("DRELLVANE_SHOT_REFERENCE"))
            WriteIndexedPng(WritePath(name + ".store.png"), IndexedPicture{w, h, indices, palette, colours}, error);
        static std::uint8_t rgb[640 * 400 * 3];
        if (!detail::WindowReadBack(rgb, w, h)) {
            std::fprintf(stderr, "drellvane: the window could not be read back\n");
        } else if (!ToPaletteIndices(rgb, w * h, palette, colours, indices)) {
            // Whatever the window shows is what the shot shows, in full colour if need be.
            if (WriteRgbPng(file, w, h, rgb, error)) return true;
            std::fprintf(stderr, "drellvane: %s\n", error.c_str());
            return false;
        }
    }
    if (WriteIndexedPng(file, IndexedPicture{w, h, indices, palette, colours}, error)) return true;
    std::fprintf(stderr, "drellvane: %s\n", error.c_str());
    return false;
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
    // The next free number: shots of earlier runs are kept.
    char name[32];
    std::error_code ec;
    do std::snprintf(name, sizeof name, "drellvane-%03d.png", ++ShotNumber);
    while (ShotNumber < 999 && std::filesystem::exists(WritePath(name), ec));
    if (WriteScreenshot(name)) std::fprintf(stderr, "drellvane: wrote %s\n", WritePath(name).c_str());
}

} // namespace detail

void MachineStop() {
    static bool stopped = false;
    if (stopped) return;
    stopped = true;
    ReleaseComPorts();
    if (!Options.Screenshot.empty() && Started && !WriteScreenshot(Options.Screenshot))
        std::fprintf(stderr, "drellvane: cannot write %s\n", Options.Screenshot.c_str());
    detail::IpxStop();
    detail::HubStop();
    detail::PortMappingStop();
    AudioShutdown();
    detail::WindowClose();
    Window = false;
}

} // namespace machine
