// The start of each battle in a demo file is a snapshot of the whole battle state. A demo's
// checksum is no protection (anyone can compute it), so the snapshot reader itself must hold:
// anything it accepts is a state the battle can run from, and saves back the same.
#include <vector>

#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle_support.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    fuzz::PrepareBattle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    if (!LoadBattleSnapshot(bytes, error)) {
        if (error.empty()) fuzz::Broken("refused without a reason");
        return 0;
    }
    const std::uint64_t hash = StateHash();
    const std::vector<std::uint8_t> saved = SaveBattleSnapshot();
    if (!LoadBattleSnapshot(saved, error) || StateHash() != hash) fuzz::Broken("snapshot does not round-trip");
    // A few frames from it, with no inputs: the computer pilots fly.
    Demo demo;
    demo.Battles.push_back(DemoBattle{saved, std::vector<FrameInputs>(8)});
    StartDemoPlayback(demo);
    LockstepBattleStart();
    for (int f = 0; f < 8; ++f) {
        RunBattleFrame();
        if (!LockstepFrameEnd() || !BattleContinues()) break;
    }
    StopDemo();
    return 0;
}
