// "level.dat": any file, any level number. A level the reader accepts must be one the
// set-up can lay out and brief without going outside its tables.
#include "battle/loop.h"
#include "battle/setup/levelfile.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle_support.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    fuzz::PrepareBattle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // First byte: the level asked for (0 and a few past the file's end included).
    const int level = data[0] % 8;
    fuzz::WriteInput("level.dat", data + 1, size - 1);
    LevelRecord record;
    const std::string error = ReadLevel("level.dat", level, record);
    if (!error.empty()) return 0;

    if (record.ComputerShips > 15) fuzz::Broken("accepted more ships than slots");
    for (int s = 1; s <= record.ComputerShips + 1; ++s)
        if (record.ShipClass[s] < 1 || record.ShipClass[s] > 9) fuzz::Broken("accepted a class outside 1..9");
    if (record.EnemyHomeworld > 9) fuzz::Broken("accepted a homeworld outside 0..9");
    for (int line = 1; line <= 5; ++line)
        if (record.Briefing[line].size() > 100) fuzz::Broken("briefing line longer than 100");

    auto far = [](std::int32_t v) { return v < -FarthestStart || v > FarthestStart; };
    for (int s = 1; s <= record.ComputerShips + 1; ++s)
        if (far(record.StartX[s]) || far(record.StartY[s])) fuzz::Broken("accepted a start outside the field");

    BattleState.Level = static_cast<std::uint8_t>(level);
    CommonStart();
    LayOutOnePlayerLevel(record);
    DrawBriefing(record);
    // The level as the battle starts it, and its first frames.
    BattleState.GameKind = OnePlayer;
    BattleState.LocalSlot = 1;
    CommonEnd();
    ClearBattleHistory();
    for (int f = 0; f < 4 && BattleContinues(); ++f) RunBattleFrame();
    return 0;
}
