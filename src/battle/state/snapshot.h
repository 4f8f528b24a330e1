// Snapshots: the whole battle state as bytes (the deciding state plus stars and the random
// seed, so a battle restored from one also looks the same; sparks are not kept). A demo starts
// each of its battles from one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::uint8_t> SaveBattleSnapshot();
// The same into `out`, whose room is used again (frames kept one after another).
void SaveBattleSnapshot(std::vector<std::uint8_t>& out);

// Restores a snapshot. Refuses (false, with a message) anything that is not one, leaving
// the state unchanged; every index and table position is checked before it is used.
bool LoadBattleSnapshot(const std::vector<std::uint8_t>& bytes, std::string& error);

// The state dump (StateDump) of the state a snapshot holds, the live battle untouched; false
// for anything that is not a whole snapshot. `all`: with the stars and the random seed.
bool SnapshotStateDump(const std::vector<std::uint8_t>& bytes, std::string& dump, bool all = false);
