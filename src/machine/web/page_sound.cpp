// Sound in a page: what the card played is gathered here and handed to the page in blocks,
// which it plays through Web Audio one after the other (page.js). Until the player's first
// key or click the page has no running audio and lets the blocks go.
#include <emscripten.h>

#include <cstring>

#include "machine/detail/parts.h"
#include "machine/pc/audio.h"
#include "machine/web/page.h"

// clang-format off
// `samples`: `count` floats of each channel, one channel after the other.
EM_JS(void, drell_sound_play, (const float* samples, int count, int channels, int rate), {
    Module.drell.play(samples, count, channels, rate);
});
// clang-format on

namespace machine::web {

namespace {

// About 23 ms at the card's usual rate: short enough to stay close to the picture, long
// enough that the page schedules few blocks.
constexpr std::size_t BlockFrames = 512;
std::uint8_t Block[BlockFrames * 2];
float Samples[BlockFrames * 2];
std::size_t Frames = 0;
int BlockChannels = 1, BlockRate = 22222;

// The card's unsigned bytes as Web Audio's -1..1, each channel on its own.
void Flush() {
    if (!Frames) return;
    for (int c = 0; c < BlockChannels; ++c)
        for (std::size_t i = 0; i < Frames; ++i)
            Samples[c * Frames + i] = (Block[i * BlockChannels + c] - 128) / 128.0f;
    drell_sound_play(Samples, static_cast<int>(Frames), BlockChannels, BlockRate);
    Frames = 0;
}

void Tap(const std::uint8_t* frames, std::size_t count, int channels, int rate) {
    if (channels != BlockChannels || rate != BlockRate) {
        Flush();
        BlockChannels = channels;
        BlockRate = rate;
    }
    while (count) {
        const std::size_t n = count < BlockFrames - Frames ? count : BlockFrames - Frames;
        std::memcpy(Block + Frames * channels, frames, n * channels);
        Frames += n;
        frames += n * channels;
        count -= n;
        if (Frames == BlockFrames) Flush();
    }
}

} // namespace

void SoundStart() {
    AudioSetTap(Tap);
}

} // namespace machine::web

namespace machine::detail {

// The page has no sound device of the window's kind: the card is always the virtual one,
// fed by the waits, and what it plays reaches the page through the tap above.
bool WindowVideoStarted() {
    return false;
}
std::uint32_t WindowSoundOpen(int, int, void (*)(std::uint8_t*, int)) {
    return 0;
}
void WindowSoundStart(std::uint32_t) {}
void WindowSoundClose(std::uint32_t) {}

} // namespace machine::detail
