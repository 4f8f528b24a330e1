// A tap in the window (press and release taken in together) is a click the game sees: still
// down when the retrace wait that took it in returns, up again a retrace later. The window
// runs in a child of its own (SDL's dummy video driver), apart from the headless machine of
// the other tests.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/input.h"
#include "machine/pc/video.h"

namespace {

constexpr int NoWindow = 77;

void PushTap() {
    for (const bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        SDL_PushEvent(&e);
    }
}

// In the child: what the game would read, as bits: 1 the button down after the wait that took
// the tap in, 2 up again two retraces later.
int TapSeenInChild() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    machine::Options.Headless = false;
    machine::Options.Scale = 1;
    if (!machine::MachineStart() || !machine::InWindow()) return NoWindow;
    machine::WaitRetrace();
    // The tap comes while the game works between two waits: the next wait takes it in before
    // it sleeps, and returns after the retrace has begun.
    PushTap();
    int seen = 0;
    machine::WaitRetrace();
    if (machine::MouseRead().Buttons & 1) seen |= 1;
    machine::WaitRetrace();
    machine::WaitRetrace();
    if (!(machine::MouseRead().Buttons & 1)) seen |= 2;
    return seen;
}

} // namespace

TEST(WindowMouse, ATapTakenInAsAWaitBeginsIsSeenForOneFrame) {
    const pid_t pid = fork();
    if (pid == 0) _exit(TapSeenInChild());
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int seen = WEXITSTATUS(status);
    if (seen == NoWindow) GTEST_SKIP() << "skipped: SDL's dummy video driver gives no window here";
    EXPECT_EQ(seen & 1, 1) << "the game never saw the click";
    EXPECT_EQ(seen & 2, 2) << "the tap stays down";
}
