// The trace: one text line per object with a class after every frame, the readable twin of
// the state hash, for comparing two runs (or the stations of one linked game) frame by frame.
#pragma once

#include <cstdio>
#include <string>

// The trace lines of the current frame, one per object with a class.
std::string TraceFrame();

// Writes TraceFrame after every frame from now on (to `out`, which stays the caller's).
void StartTrace(std::FILE* out);
bool StartTraceFile(const std::string& path, std::string& error);
void StopTrace();

// After each frame: its lines, when a trace is being written.
void TraceFrameEnd();
// After a battle's last frame, when a trace is being written: the battle's shared hash on
// standard error.
void TraceBattleEnd();
