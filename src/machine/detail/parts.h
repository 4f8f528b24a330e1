// Inside the machine: what its parts share with each other and with the backends. The
// window's part below is what a backend supplies (the SDL one in sdl/); headless, none is
// open and every one of them does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace machine::detail {

// Clock (clock.cpp)
void UseVirtualTime(bool on);
// Headless in real time (--realtime): the clock is real, and the headless card and the time
// listeners follow it as they follow virtual time.
void UseRealTimeHeadless(bool on);
std::uint64_t TimeNanos();
void AdvanceVirtualTo(std::uint64_t nanos);
void SleepUntil(std::uint64_t nanos);

// Retrace clock (video.cpp)
std::uint32_t RetraceRate(); // retraces per second of the current display
// Whether a wait for the retrace right after a page flip shows the new page at once (the
// default) or only when the retrace begins (as before; the latency benchmark compares both).
void PresentFlipsAtOnce(bool on);
void LoadDefaultPalette();

// Text screen (console.cpp): 640 x 400 pixels into 32-bit 0xAARRGGBB.
void RenderTextScreen(std::uint32_t* pixels, int pitch);
// The same as indices 0..15 of the sixteen text colours, and those colours as 0xAARRGGBB.
void RenderTextScreenIndexed(std::uint8_t* pixels, int pitch);
std::uint32_t TextColour(int attribute);

// The window (sdl/window.cpp). All do nothing when no window is open.
bool WindowOpen(bool fullscreen, int scale, std::string& error);
void WindowPresent();
// WindowPresent's steps one by one (the benchmark times each): the frame into the window's
// pixels, the pixels into its texture, the texture scaled into the window, and the flip.
void WindowConvert();
void WindowUpload();
void WindowCompose();
void WindowFlip();
// Flips done so far, and the clock (TimeNanos) when flip n had returned; the last 64 are kept.
std::uint64_t WindowFlips();
std::uint64_t WindowFlipTime(std::uint64_t n);
void WindowPoll();
void WindowClose();
bool WindowIsOpen();
// The picture as the window shows it, sampled back to the screen's own pixels (RGB).
bool WindowReadBack(std::uint8_t* rgb, int width, int height);

// The window's sound (sdl/audio.cpp). Whether the host's video is up: until the machine says
// otherwise, a program with a window hears its sound there. A device playing 8-bit unsigned
// frames at `rate`, which asks `fill` for each block from a thread of its own once started;
// 0 when none can be opened. Closing waits for that thread.
bool WindowVideoStarted();
std::uint32_t WindowSoundOpen(int rate, int channels, void (*fill)(std::uint8_t* out, int length));
void WindowSoundStart(std::uint32_t device);
void WindowSoundClose(std::uint32_t device);

// Scripted input (script.cpp)
// A whole word of digits with at most a leading minus, within lo..hi, into `out`.
bool ParseInt(const std::string& word, int lo, int hi, int& out);
bool ScriptLoad(const std::string& file, std::string& error);
void ScriptStep();
bool ScriptFinished();
// Whether the end of the script closes the window (headless runs).
void ScriptEndsRun(bool on);

// The number of the next F12 screenshot (machine.cpp)
void ScreenshotKey();

// In the window: keeps the error report on the screen until a key, a close or a minute.
void HoldReport();

} // namespace machine::detail
