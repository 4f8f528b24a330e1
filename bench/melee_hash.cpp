// Prints the state hashes of the 16-ship melee after its scripted run and of the fleet
// battle after its whole recording. CI builds this with GCC and with Clang and compares the
// lines: a lockstep battle must not depend on the compiler. With --write-fleet FILE.demo it
// records the fleet battle as a demo instead, with its final state hash as FILE.hash beside
// it (the committed tests/fixtures/fleet.demo and fleet.hash are made this way).
#include <cinttypes>
#include <cstdio>
#include <string>

#include "battle/record/replay.h"
#include "battle/state/statehash.h"
#include "melee_fixture.h"

namespace {

int WriteFleet(const std::string& path) {
    const Demo demo = FleetDemo(FleetFrames);
    std::string error;
    if (!WriteDemoFile(path, demo, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    WatchDemo(demo);
    std::string hashPath = path;
    if (hashPath.size() > 5 && hashPath.compare(hashPath.size() - 5, 5, ".demo") == 0)
        hashPath.resize(hashPath.size() - 5);
    hashPath += ".hash";
    std::FILE* f = std::fopen(hashPath.c_str(), "w");
    if (f == nullptr || std::fprintf(f, "%016" PRIx64 "\n", StateHash()) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", hashPath.c_str());
        return 1;
    }
    std::printf("fleet recorded: %s, hash %016" PRIx64 " (in %s)\n", path.c_str(), StateHash(), hashPath.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-fleet") return WriteFleet(argv[2]);
    const MeleeStats stats = RunScriptedMelee(MeleeFrames);
    std::printf("hash: %016" PRIx64 "\n", StateHash());
    std::fprintf(stderr, "frames %d, deaths %d, respawns %d, shots %d\n", stats.Frames, stats.ShipDeaths,
                 stats.Respawns, stats.Shots);
    const FightStats fleet = WatchDemo(FleetDemo(FleetFrames));
    std::printf("hash fleet: %016" PRIx64 "\n", StateHash());
    std::fprintf(stderr, "fleet: frames %d, player hit %d times\n", fleet.Frames, fleet.PlayerHits);
    return 0;
}
