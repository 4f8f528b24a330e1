// Lockstep tooling. Every station of a linked game computes the whole battle from the players'
// inputs, so the battle must come out the same from the same start and the same inputs, in
// every build. This module makes that checkable:
//  - a state hash over everything that decides a battle (objects, projectiles, distances,
//    battle globals; not stars, sparks or the picture generator), with a dump of the fields
//    behind it so that two runs can be compared line by line;
//  - demos: the state after set-up, then every frame's ControlBits and KeyCode of each human
//    slot, recorded while playing and played back in place of the keyboard and the link;
//  - a trace: one text line per object with a class, after every frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- State hash ---------------------------------------------------------------------------

// 64-bit FNV-1a over the deciding state, field by field in a fixed order and byte order.
std::uint64_t StateHash();

// The same without what each station of a linked game holds for itself: the pilots' kinds
// relative to the station's own player (only player, computer or nobody is kept), LocalSlot,
// EnemiesLeft, the camera (CameraX, CameraY, PrevCameraX, PrevCameraY, Zoom) and LastKey.
// Every station of one network battle computes the same value.
std::uint64_t SharedStateHash();

// One "name value" line per hashed field, in hashing order (reals as %.17g).
std::string StateDump();

// ---- Snapshots ----------------------------------------------------------------------------

// The whole battle state as bytes (the deciding state plus stars and the random seed, so a
// played demo also looks the same; sparks are not kept).
std::vector<std::uint8_t> SaveBattleSnapshot();

// Restores a snapshot. Refuses (false, with a message) anything that is not one, leaving
// the state unchanged; every index and table position is checked before it is used.
bool LoadBattleSnapshot(const std::vector<std::uint8_t>& bytes, std::string& error);

// ---- Demos --------------------------------------------------------------------------------

// What one human slot gave in one frame.
struct SlotInput {
    std::uint8_t Slot = 0;
    std::uint8_t Bits = 0; // ControlBits
    std::uint8_t Key = 0;  // KeyCode
};

// The inputs of one frame, in the order the frame applied them.
struct DemoFrame {
    std::vector<SlotInput> Inputs;
};

struct DemoBattle {
    std::vector<std::uint8_t> Snapshot; // after set-up, before the first frame
    std::vector<DemoFrame> Frames;
};

// A demo file: "DRELDEMO", a 16-bit version, then the battles one after another, each
// closed by a checksum of its bytes, then 'E'. Little-endian throughout.
struct Demo {
    std::vector<DemoBattle> Battles;
};

constexpr std::uint16_t DemoVersion = 1;

std::vector<std::uint8_t> EncodeDemo(const Demo& demo);
// False (with a clear message) for a file of another kind, another version, or damaged.
bool DecodeDemo(const std::vector<std::uint8_t>& bytes, Demo& demo, std::string& error);

bool WriteDemoFile(const std::string& path, const Demo& demo, std::string& error);
bool ReadDemoFile(const std::string& path, Demo& demo, std::string& error);

// Recording: every battle run from now on is added to the file, which is rewritten (by a
// temporary file and a rename) when each battle ends.
bool StartDemoRecording(const std::string& path, std::string& error);
// Playback: every battle run from now on takes its start and its inputs from the demo, in
// order, instead of from set-up, the keyboard and the link.
bool StartDemoPlayback(const std::string& path, std::string& error);
// The same with a demo already in memory (tests).
void StartDemoPlayback(const Demo& demo);
void StopDemo();
bool DemoRecording();
bool DemoPlaying();
// True once playback has run out of battles.
bool DemoFinished();
// The demo recorded so far (tests; includes the battle in progress).
const Demo& RecordedDemo();

// ---- Trace --------------------------------------------------------------------------------

// The trace lines of the current frame, one per object with a class.
std::string TraceFrame();

// Writes TraceFrame after every frame from now on (to `out`, which stays the caller's).
void StartTrace(std::FILE* out);
bool StartTraceFile(const std::string& path, std::string& error);
void StopTrace();

// ---- Hooks of the battle loop -------------------------------------------------------------

// Before the first frame: records the start, or replaces it by the demo's.
void LockstepBattleStart();
// Frame step 3: reads the keys and the link (recording what they gave), or plays the demo.
void LockstepControls();
// After each frame: writes the trace; false when a played demo has no more frames.
bool LockstepFrameEnd();
// After the last frame: closes the recorded battle and saves the file; with a trace, writes
// the battle's shared hash on standard error.
void LockstepBattleEnd();
