// Prints the state hash of the 16-ship melee after its scripted run. CI builds this with GCC
// and with Clang and compares the two lines: a lockstep battle must not depend on the compiler.
#include <cinttypes>
#include <cstdio>

#include "battle/lockstep.h"
#include "melee_fixture.h"

int main() {
    const MeleeStats stats = RunScriptedMelee(MeleeFrames);
    std::printf("hash: %016" PRIx64 "\n", StateHash());
    std::fprintf(stderr, "frames %d, deaths %d, respawns %d, shots %d\n", stats.Frames, stats.ShipDeaths,
                 stats.Respawns, stats.Shots);
    return 0;
}
