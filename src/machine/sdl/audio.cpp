// The window's sound: an SDL audio device of 8-bit unsigned frames, filled from its own thread.
#include <SDL.h>

#include "machine/detail/parts.h"

namespace machine::detail {

namespace {

void (*Fill)(std::uint8_t* out, int length) = nullptr;

void Callback(void*, Uint8* stream, int len) {
    if (Fill) Fill(stream, len);
}

} // namespace

bool WindowVideoStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::uint32_t WindowSoundOpen(int rate, int channels, void (*fill)(std::uint8_t* out, int length)) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = static_cast<Uint8>(channels);
    // Well below the mixer's lead of four 50 Hz ticks, so the card never starves.
    want.samples = 512;
    want.callback = Callback;
    Fill = fill;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void WindowSoundStart(std::uint32_t device) {
    SDL_PauseAudioDevice(device, 0);
}

void WindowSoundClose(std::uint32_t device) {
    SDL_CloseAudioDevice(device);
}

} // namespace machine::detail
