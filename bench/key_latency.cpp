// Key to screen: in the window (run it under xvfb-run), the time from a key press entering
// the X server, as a keyboard's would, to the moment the window has been shown the first
// frame with its effect. The battle is the fleet battle flown from the keyboard; the key is
// fire, pressed at a random moment of the frame while the gun is ready, and its effect is the
// shot leaving the player's ship (launched and drawn in that frame, the gun reloading). Each game speed is
// measured twice in the same run: with the frame shown when the next retrace begins (as
// before) and shown at once after its flip. Goal: at most one game frame plus one retrace.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "battle/loop.h"
#include "battle/state/state.h"
#include "machine/detail/parts.h"
#include "services/keyboard.h"
#include "services/settings.h"

#include "battle_scene.h"

namespace {

// The X server's test extension, the way xdotool types: loaded at run time, so the benchmark
// needs no development files beyond Xlib's.
using FakeKeyFn = int (*)(Display*, unsigned, int, unsigned long);

// Presses and releases a key from its own thread, on its own connection to the X server.
class KeyFeeder {
  public:
    bool Open(std::string& error) {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (lib) Fake = reinterpret_cast<FakeKeyFn>(dlsym(lib, "XTestFakeKeyEvent"));
        if (!Fake) {
            error = "no XTest library (libXtst.so.6)";
            return false;
        }
        Dpy = XOpenDisplay(nullptr);
        if (!Dpy) {
            error = "no display; run under xvfb-run";
            return false;
        }
        Code = XKeysymToKeycode(Dpy, XK_space);
        return Code != 0;
    }
    // Presses the key after `delayNanos` and returns the clock at the press.
    std::uint64_t PressAfter(std::uint64_t delayNanos) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(delayNanos));
        const std::uint64_t at = machine::detail::TimeNanos();
        Fake(Dpy, Code, 1, 0);
        XFlush(Dpy);
        return at;
    }
    void Release() {
        Fake(Dpy, Code, 0, 0);
        XFlush(Dpy);
    }

  private:
    FakeKeyFn Fake = nullptr;
    Display* Dpy = nullptr;
    unsigned Code = 0;
};

struct Figures {
    std::vector<double> Ms;
    double Median() const { return Ms.empty() ? 0 : Ms[Ms.size() / 2]; }
    double At(double q) const { return Ms.empty() ? 0 : Ms[std::min(Ms.size() - 1, static_cast<std::size_t>(q * Ms.size()))]; }
};

// One measurement: waits until the gun is ready, presses fire at a random moment, runs
// frames until the shot leaves, and gives the time from the press to the end of the flip
// that showed it (negative: the sample did not count, the ship died meanwhile).
double OneSample(KeyFeeder& keys, std::mt19937& rng, std::uint64_t frameNanos) {
    BattleObject& me = ObjectTable[1];
    for (int f = 0; f < 200 && (me.DeathTimer != 0 || me.FireDelay != 0 || me.Class == 0); ++f) RunBattleFrame();
    if (me.DeathTimer != 0 || me.Class == 0 || me.FireDelay != 0) return -1;
    std::atomic<std::uint64_t> pressedAt{0};
    const std::uint64_t delay = std::uniform_int_distribution<std::uint64_t>(0, frameNanos)(rng);
    std::thread press([&] { pressedAt = keys.PressAfter(delay); });
    double ms = -1;
    for (int f = 0; f < 100; ++f) {
        const std::uint64_t flipsBefore = machine::detail::WindowFlips();
        RunBattleFrame();
        if (me.DeathTimer != 0 || me.Class == 0) break;
        // Fired: the gun reloads (the shot itself may strike at once and be gone).
        if (me.Controls.Fire && me.FireDelay != 0) {
            // The first flip after the frame began is the one that showed it.
            const std::uint64_t shown = machine::detail::WindowFlipTime(flipsBefore);
            press.join();
            if (pressedAt != 0 && shown > pressedAt) ms = static_cast<double>(shown - pressedAt) / 1e6;
            break;
        }
    }
    if (press.joinable()) press.join();
    keys.Release();
    // Let the release reach the game before the next press.
    for (int f = 0; f < 3; ++f) RunBattleFrame();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    KeyFeeder keys;
    std::string error;
    if (!keys.Open(error)) {
        std::fprintf(stderr, "key latency: %s\n", error.c_str());
        return 1;
    }
    StartGraphics(true);
    InstallKeyboardHandler();
    Settings.Keys[1] = KeyBinding{75, 77, 72, 57, 80, 28}; // fire on the space bar
    std::mt19937 rng(1);
    const double retraceMs = 1000.0 / 60;
    struct Speed {
        int Setting;
        const char* Name;
        int Retraces; // per game frame: the flip's wait and ShowBattleFrame's own
    };
    const Speed speeds[] = {{2, "FASTEST", 1}, {1, "AVERAGE", 2}, {0, "SLOW", 3}};
    std::printf("key to screen in the window, %d presses each (ms: median, 90th percentile, worst)\n", samples);
    for (const Speed& sp : speeds) {
        Settings.GameSpeed = static_cast<std::int16_t>(sp.Setting);
        const double goal = (sp.Retraces + 1) * retraceMs;
        double medians[2] = {};
        for (int atOnce = 0; atOnce <= 1; ++atOnce) {
            machine::detail::PresentFlipsAtOnce(atOnce != 0);
            SetUpFleet(false);
            Figures fig;
            for (int tries = 0; static_cast<int>(fig.Ms.size()) < samples && tries < 4 * samples; ++tries) {
                const double ms = OneSample(keys, rng, static_cast<std::uint64_t>(sp.Retraces * retraceMs * 1e6));
                if (ms >= 0) fig.Ms.push_back(ms);
            }
            std::sort(fig.Ms.begin(), fig.Ms.end());
            medians[atOnce] = fig.Median();
            std::printf("%-7s %-26s %6.1f %6.1f %6.1f   (goal: at most %.1f, one game frame and a retrace)%s\n",
                        sp.Name, atOnce ? "shown after the flip:" : "shown at the next retrace:", fig.Median(),
                        fig.At(0.9), fig.Ms.empty() ? 0.0 : fig.Ms.back(), goal,
                        fig.Ms.empty() ? "" : fig.Ms.back() <= goal ? "" : "  OVER");
        }
        if (medians[1] > 0) std::printf("%-7s median before / after: %.2f\n", sp.Name, medians[0] / medians[1]);
    }
    machine::detail::PresentFlipsAtOnce(true);
    return 0;
}
