// The card and the music timer: the window's sound device and a timer thread in the window,
// the virtual clock headless. See audio.h.
#include "machine/pc/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "machine/detail/parts.h"

namespace machine {
namespace {

constexpr std::uint64_t NsPerSecond = 1000000000ull;
constexpr std::uint64_t TimerRate = 1024;
constexpr std::uint8_t SilentByte = 0x80;

std::recursive_mutex Lock;

bool Configured = false;
bool Window = false;
std::string WavPath;
bool ExitHooked = false;

// The card. Everything here is guarded by the audio lock.
struct CardState {
    bool Open = false;
    bool Virtual = true;
    int Rate = 22222;
    int Channels = 1;
    const std::uint8_t* Ring = nullptr;
    std::uint32_t Length = 0;
    std::uint32_t Position = 0;
    bool Playing = false;
    std::uint32_t Device = 0; // the window's sound device
    std::uint64_t NextFrame = 0; // virtual: absolute frame number (at the card's rate) to play next
};
CardState Card;
bool Held = false; // AudioHold: neither the card nor the timer moves on

// The timer.
void (*TimerRoutine)() = nullptr;
std::atomic<bool> TimerOn{false};
std::atomic<bool> TimerQuit{false};
std::thread TimerThread;
std::uint64_t TimerTicksDone = 0; // virtual: ticks run since the start of the run

// The virtual clock and the recording.
std::uint64_t VirtualNs = 0;
std::FILE* Wav = nullptr;
bool WavFormatFixed = false;
int WavRate = 22222;
int WavChannels = 1;
std::uint64_t WavFrames = 0; // frames written (or owed, before the format is fixed)
std::uint8_t LastFrame[2] = {SilentByte, SilentByte};
AudioTap Tap = nullptr;

void ShutdownAtExit() {
    AudioShutdown();
}

void HookExit() {
    if (!ExitHooked) {
        ExitHooked = true;
        std::atexit(ShutdownAtExit);
    }
}

bool UseWindow() {
    // Until the machine says otherwise, a program with a window hears its sound there.
    if (!Configured) return detail::WindowVideoStarted();
    return Window;
}

void PutLe(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void WriteWavHeader(std::uint64_t frames) {
    if (!Wav) return;
    std::uint8_t h[44];
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * WavChannels);
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2); // PCM
    PutLe(h + 22, WavChannels, 2);
    PutLe(h + 24, WavRate, 4);
    PutLe(h + 28, WavRate * WavChannels, 4);
    PutLe(h + 32, WavChannels, 2);
    PutLe(h + 34, 8, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes, 4);
    std::fseek(Wav, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, Wav);
    std::fseek(Wav, 0, SEEK_END);
}

// Fixes the recording's format (at the first card opened, or at the end of a silent run) and
// writes the silence owed until then.
void FixWavFormat(int rate, int channels) {
    if (WavFormatFixed || WavPath.empty()) return;
    WavFormatFixed = true;
    WavRate = rate;
    WavChannels = channels;
    Wav = std::fopen(WavPath.c_str(), "wb");
    if (!Wav) {
        std::fprintf(stderr, "drellvane: cannot write %s\n", WavPath.c_str());
        return;
    }
    WriteWavHeader(0);
    const std::uint64_t owed = VirtualNs * static_cast<std::uint64_t>(WavRate) / NsPerSecond;
    WavFrames = 0;
    const std::uint8_t silence[2] = {SilentByte, SilentByte};
    for (std::uint64_t i = 0; i < owed; ++i) std::fwrite(silence, 1, WavChannels, Wav);
    WavFrames = owed;
}

// Recording bytes gathered before they go to the file: one write per block, not per frame.
struct WavBlock {
    std::uint8_t Bytes[8192];
    std::size_t Used = 0;
    void Put(const std::uint8_t* frame) {
        std::memcpy(Bytes + Used, frame, static_cast<std::size_t>(WavChannels));
        Used += static_cast<std::size_t>(WavChannels);
        if (Used + 2 > sizeof Bytes) Flush();
    }
    void Flush() {
        if (Used && Wav) std::fwrite(Bytes, 1, Used, Wav);
        Used = 0;
    }
};

// Writes `frame` to the recording until it holds `upTo` frames.
void WavFill(const std::uint8_t* frame, std::uint64_t upTo) {
    if (!Wav) {
        if (!WavFormatFixed && WavFrames < upTo) WavFrames = upTo;
        return;
    }
    WavBlock block;
    for (; WavFrames < upTo; ++WavFrames) block.Put(frame);
    block.Flush();
}

void ToWavChannels(const std::uint8_t in[2], std::uint8_t out[2]) {
    if (WavChannels == 1 && Card.Channels == 2)
        out[0] = static_cast<std::uint8_t>((in[0] + in[1] + 1) / 2);
    else
        out[0] = in[0], out[1] = in[1];
}

// The card's next frame, from the ring while it plays.
inline void RingFrame(std::uint8_t out[2]) {
    for (int c = 0; c < Card.Channels; ++c) {
        out[c] = Card.Ring[Card.Position];
        if (++Card.Position >= Card.Length) Card.Position = 0;
    }
    if (Card.Channels == 1) out[1] = out[0];
}

// Virtual card and recording up to absolute time `ns`. Lock held.
void PlayVirtualUntil(std::uint64_t ns) {
    if (!(Card.Open && Card.Virtual)) {
        const std::uint8_t silence[2] = {SilentByte, SilentByte};
        WavFill(silence, ns * static_cast<std::uint64_t>(WavRate) / NsPerSecond);
        return;
    }
    const std::uint64_t rc = static_cast<std::uint64_t>(Card.Rate);
    const std::uint64_t due = ns * rc / NsPerSecond;
    if (Card.NextFrame >= due) return;
    const bool playing = Card.Playing && Card.Ring && Card.Length && !Held;
    if (!Wav && !Tap) {
        // Nothing to write: the card only moves on, by whole blocks.
        const std::uint64_t frames = due - Card.NextFrame;
        if (playing) {
            const std::uint64_t bytes = frames * static_cast<std::uint64_t>(Card.Channels);
            const std::uint32_t last = static_cast<std::uint32_t>((Card.Position + bytes - 1) % Card.Length);
            Card.Position = static_cast<std::uint32_t>((Card.Position + bytes) % Card.Length);
            // The frame last played, as the per-frame path would leave it.
            std::uint8_t f[2];
            f[Card.Channels - 1] = Card.Ring[last];
            if (Card.Channels == 2) f[0] = Card.Ring[last == 0 ? Card.Length - 1 : last - 1];
            if (Card.Channels == 1) f[1] = f[0];
            ToWavChannels(f, LastFrame);
        } else {
            const std::uint8_t silence[2] = {SilentByte, SilentByte};
            ToWavChannels(silence, LastFrame);
        }
        if (!WavFormatFixed) WavFrames = std::max(WavFrames, due * static_cast<std::uint64_t>(WavRate) / rc);
        Card.NextFrame = due;
        return;
    }
    WavBlock block;
    std::uint8_t tapped[4096];
    std::size_t tappedFrames = 0;
    for (; Card.NextFrame < due; ++Card.NextFrame) {
        std::uint8_t f[2] = {SilentByte, SilentByte};
        if (playing) RingFrame(f);
        if (Tap) {
            std::memcpy(tapped + tappedFrames * Card.Channels, f, static_cast<std::size_t>(Card.Channels));
            if (++tappedFrames == sizeof tapped / 2) {
                Tap(tapped, tappedFrames, Card.Channels, Card.Rate);
                tappedFrames = 0;
            }
        }
        ToWavChannels(f, LastFrame);
        const std::uint64_t upTo = (Card.NextFrame + 1) * static_cast<std::uint64_t>(WavRate) / rc;
        for (; WavFrames < upTo; ++WavFrames) block.Put(LastFrame);
    }
    if (tappedFrames) Tap(tapped, tappedFrames, Card.Channels, Card.Rate);
    block.Flush();
}

void FillWindowSound(std::uint8_t* stream, int len) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!Card.Playing || !Card.Ring || !Card.Length || Held) {
        std::memset(stream, SilentByte, static_cast<std::size_t>(len));
        return;
    }
    for (int i = 0; i < len; ++i) {
        stream[i] = Card.Ring[Card.Position];
        if (++Card.Position >= Card.Length) Card.Position = 0;
    }
}

void TimerLoop() {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    std::uint64_t k = 0;
    while (!TimerQuit.load(std::memory_order_acquire)) {
        ++k;
        auto due = start + std::chrono::nanoseconds(k * NsPerSecond / TimerRate);
        std::this_thread::sleep_until(due);
        // After a long stall (a suspended machine, a debugger) go on from now instead of
        // running every missed tick at once.
        if (Clock::now() - due > std::chrono::milliseconds(200)) {
            start = Clock::now();
            k = 0;
        }
        std::lock_guard<std::recursive_mutex> g(Lock);
        if (TimerRoutine && !Held && !TimerQuit.load(std::memory_order_acquire)) TimerRoutine();
    }
}

} // namespace

void AudioConfigure(bool window, const std::string& wavFile) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    Configured = true;
    Window = window;
    WavPath = window ? std::string() : wavFile;
    if (!WavPath.empty()) HookExit();
}

void AudioSetTap(AudioTap tap) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    Tap = tap;
}

bool AudioCardOpen(int rate, int channels) {
    if (Card.Open) AudioCardClose();
    if (rate <= 0 || (channels != 1 && channels != 2)) return false;
    HookExit();
    if (UseWindow()) {
        const std::uint32_t dev = detail::WindowSoundOpen(rate, channels, FillWindowSound);
        if (dev == 0) return false;
        {
            std::lock_guard<std::recursive_mutex> g(Lock);
            Card = CardState{};
            Card.Open = true;
            Card.Virtual = false;
            Card.Rate = rate;
            Card.Channels = channels;
            Card.Device = dev;
        }
        detail::WindowSoundStart(dev);
        return true;
    }
    std::lock_guard<std::recursive_mutex> g(Lock);
    FixWavFormat(rate, channels);
    PlayVirtualUntil(VirtualNs); // silence owed up to now
    Card = CardState{};
    Card.Open = true;
    Card.Virtual = true;
    Card.Rate = rate;
    Card.Channels = channels;
    Card.NextFrame = VirtualNs * static_cast<std::uint64_t>(rate) / NsPerSecond;
    return true;
}

void AudioCardClose() {
    std::uint32_t dev = 0;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        if (!Card.Open) return;
        if (Card.Virtual) PlayVirtualUntil(VirtualNs);
        dev = Card.Device;
        Card.Playing = false;
    }
    // Closing waits for the device's thread, which takes the lock: close outside it.
    if (dev) detail::WindowSoundClose(dev);
    std::lock_guard<std::recursive_mutex> g(Lock);
    Card = CardState{};
}

void AudioCardStart(const std::uint8_t* ring, std::uint32_t length) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!Card.Open) return;
    Card.Ring = ring;
    Card.Length = length;
    Card.Position = 0;
    Card.Playing = ring != nullptr && length != 0;
}

std::uint32_t AudioCardPosition() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Card.Playing ? Card.Position : 0;
}

bool AudioCardOpened() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Card.Open;
}

void AudioTimerStart(void (*routine)()) {
    AudioTimerStop();
    HookExit();
    if (UseWindow()) {
        {
            std::lock_guard<std::recursive_mutex> g(Lock);
            TimerRoutine = routine;
        }
        TimerQuit.store(false, std::memory_order_release);
        TimerOn.store(true, std::memory_order_release);
        TimerThread = std::thread(TimerLoop);
        return;
    }
    std::lock_guard<std::recursive_mutex> g(Lock);
    TimerRoutine = routine;
    TimerTicksDone = VirtualNs * TimerRate / NsPerSecond;
    TimerOn.store(true, std::memory_order_release);
}

void AudioTimerStop() {
    if (!TimerOn.load(std::memory_order_acquire)) return;
    TimerQuit.store(true, std::memory_order_release);
    if (TimerThread.joinable()) TimerThread.join();
    std::lock_guard<std::recursive_mutex> g(Lock);
    TimerRoutine = nullptr;
    TimerOn.store(false, std::memory_order_release);
}

bool AudioTimerRunning() {
    return TimerOn.load(std::memory_order_acquire);
}

void AudioLock() {
    Lock.lock();
}
void AudioUnlock() {
    Lock.unlock();
}

void AudioAdvanceVirtualTime(std::uint64_t nanoseconds) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (nanoseconds <= VirtualNs) return;
    const bool virtualTimer = TimerOn.load(std::memory_order_acquire) && !TimerThread.joinable();
    if (virtualTimer) {
        // Each tick k falls at k / 1024 s; the card plays up to it before the routine runs, so
        // the mixer sees the play position a real card would show at that moment.
        for (;;) {
            const std::uint64_t k = TimerTicksDone + 1;
            const std::uint64_t at = k * NsPerSecond / TimerRate;
            if (at > nanoseconds) break;
            PlayVirtualUntil(at);
            VirtualNs = at;
            TimerTicksDone = k;
            if (TimerRoutine && !Held) TimerRoutine();
            if (!TimerOn.load(std::memory_order_acquire)) break;
        }
    }
    PlayVirtualUntil(nanoseconds);
    VirtualNs = nanoseconds;
}

void AudioHold(bool held) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    Held = held;
}

bool AudioHeld() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Held;
}

std::uint64_t AudioVirtualTime() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return VirtualNs;
}

void AudioShutdown() {
    AudioTimerStop();
    AudioCardClose();
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!WavPath.empty()) {
        FixWavFormat(22222, 1);
        PlayVirtualUntil(VirtualNs);
        if (Wav) {
            WriteWavHeader(WavFrames);
            std::fclose(Wav);
            Wav = nullptr;
        }
        WavPath.clear();
    }
}

} // namespace machine
