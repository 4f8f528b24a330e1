// The demo and warp options of the command line: --record FILE, --playdemo FILE,
// --timedemo FILE, --trace FILE and --warp N. The battle's lockstep module does the
// recording and playback; this module starts them and runs the battles a demo holds.
#pragma once

#include <cstdint>
#include <string>

// Before the machine starts: opens the trace and the recording, and reads (and checks) the
// demo to be played or timed, so that a bad file is refused before anything is shown.
// False with the reason in `error`.
bool StartDemoOptions(std::string& error);

// True when the command line asks for a game of its own (a warp or a demo): the intro and
// the menus are left out.
bool CommandLineGame();

// Runs the game the options ask for instead of the menus: a played or timed demo, or the
// one-player campaign from level N. Returns false when the options ask for none of these
// (the menus then run). `exitCode` is what the program should end with.
bool RunCommandLineGame(int& exitCode);

// A time demo needs the battle screen but none of the player's settings, sound or intro:
// sets up the graphics the battle draws with, straight after the machine starts.
void StartTimeDemoScreen();

// Plays every battle of a demo file (the window or headless). False with the reason when
// the file is refused.
bool PlayDemoFile(const std::string& path, std::string& error);

// Result of a time demo.
struct TimeDemoResult {
    std::uint64_t Frames = 0;
    double Seconds = 0;      // the battles' frames alone
    double SetUpSeconds = 0; // before them: the turned ship frames, the demo's start
    std::uint64_t Hash = 0;
    std::uint64_t SharedHash = 0; // without what each station of a linked game holds for itself
};

// Replays a demo as fast as it goes and measures it.
bool TimeDemo(const std::string& path, TimeDemoResult& result, std::string& error);

// The lines --timedemo prints: frames, seconds of play, frames per second, seconds of set-up,
// then "hash: <hex>".
std::string TimeDemoLine(const TimeDemoResult& result);
