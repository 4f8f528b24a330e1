// The sound card and the music timer under the game.
//
// The card plays an 8-bit unsigned ring in memory over and over, at the configured rate, mono
// or stereo, and tells where it is reading as the DMA controller's address would. The timer
// calls one routine 1024 times a second in its own context, as an interrupt would. In the
// window the card is the SDL audio device and the timer a thread; headless both run on the
// virtual clock, so a run can write exactly what was played to a WAV file.
//
// The audio lock is what "interrupts disabled" used to be: the card reading the ring, the timer
// routine and whatever the game changes in their shared state take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

// How the machine's start-up chooses the card. Window: a real device (none → no card).
// Headless (the default, as in tests): a virtual card on the virtual clock; `wavFile`, when
// not empty, receives everything played from the start of the run to its end.
void AudioConfigure(bool window, const std::string& wavFile);

// Where the virtual card's frames go as it plays them, beside the WAV file: the browser's page
// plays them through its own audio. nullptr: nowhere. `frames` holds `count` frames of
// `channels` unsigned bytes at `rate` frames a second. Called with the audio lock held.
using AudioTap = void (*)(const std::uint8_t* frames, std::size_t count, int channels, int rate);
void AudioSetTap(AudioTap tap);

// Opens the card at `rate` and `channels` (1 or 2). False when no card answers. The card is
// silent until AudioCardStart.
bool AudioCardOpen(int rate, int channels);
// Stops and closes the card (waits for its callback to finish; never call with the lock held).
void AudioCardClose();
// Starts playing `ring` of `length` bytes from offset 0, wrapping without end. The ring must
// stay valid until AudioCardClose. Call with the audio lock held or before the timer runs.
void AudioCardStart(const std::uint8_t* ring, std::uint32_t length);
// Offset in the ring of the next byte the card reads (0 before the start). Lock held.
std::uint32_t AudioCardPosition();
bool AudioCardOpened();

// The 1024 Hz timer: `routine` runs with the audio lock held. Stop waits for a running call
// to end (never call it with the lock held).
void AudioTimerStart(void (*routine)());
void AudioTimerStop();
bool AudioTimerRunning();

// Holds the card and the timer where they are (true) or lets them go on (false): while held
// the card plays silence without moving through the ring and the timer routine does not run,
// so what was sounding goes on exactly where it stopped. Headless, virtual time still passes.
void AudioHold(bool held);
bool AudioHeld();

// The audio lock (recursive).
void AudioLock();
void AudioUnlock();
struct AudioGuard {
    AudioGuard() { AudioLock(); }
    ~AudioGuard() { AudioUnlock(); }
    AudioGuard(const AudioGuard&) = delete;
    AudioGuard& operator=(const AudioGuard&) = delete;
};

// Headless: the virtual clock has reached `nanoseconds` since the start of the run. The timer
// routine runs for every 1/1024 s passed and the card plays (and records) what it would have.
// Time never goes back; earlier values are ignored. No effect in the window.
void AudioAdvanceVirtualTime(std::uint64_t nanoseconds);
std::uint64_t AudioVirtualTime();

// Stops the timer and the card and finishes the WAV file. Runs by itself at program exit;
// the machine's exit paths may call it earlier. Safe more than once.
void AudioShutdown();

} // namespace machine
