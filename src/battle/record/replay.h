// Demos: every battle recorded as its start and every frame's inputs, and played back in
// place of set-up, the keyboard and the link.
#pragma once

#include <string>

#include "battle/io/frameinputs.h"
#include "battle/record/demofile.h"

bool WriteDemoFile(const std::string& path, const Demo& demo, std::string& error);
// Also checks the start of every battle: a bad file is refused before anything is played.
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

// Before a battle's first frame: records the start, or replaces it by the demo's.
void DemoBattleStart();
// While playing: the source of the frames' inputs, the demo's next frame each time.
InputSource& DemoInputSource();
// While recording a battle: keeps the inputs a frame took in.
void DemoKeepFrame(const FrameInputs& frame);
// After each frame: false when a played demo has no more frames.
bool DemoFrameEnd();
// After a battle's last frame: closes the recorded battle and saves the file, or moves on to
// the demo's next battle.
void DemoBattleEnd();
