// The state hash: every station of a linked game computes the whole battle from the players'
// inputs, so the battle must come out the same from the same start and the same inputs, in
// every build. The hash covers everything that decides a battle (objects, projectiles,
// distances, battle globals; not stars, sparks or the picture generator), and the dump the
// fields behind it, so that two runs can be compared line by line.
#pragma once

#include <cstdint>
#include <string>

// 64-bit FNV-1a over the deciding state, field by field in a fixed order and byte order.
std::uint64_t StateHash();

// The same without what each station of a linked game holds for itself: the pilots' kinds
// relative to the station's own player (only player, computer or nobody is kept), LocalSlot,
// EnemiesLeft, the camera (CameraX, CameraY, PrevCameraX, PrevCameraY, Zoom) and LastKey.
// Every station of one network battle computes the same value.
std::uint64_t SharedStateHash();

// One "name value" line per hashed field, in hashing order (reals as %.17g).
std::string StateDump();
// The same of a state held elsewhere (a snapshot read into copies); `all` adds what only the
// pictures need (stars, the random seed), as a snapshot holds it.
struct StateRefs;
std::string StateDumpOf(StateRefs state, bool all = false);
