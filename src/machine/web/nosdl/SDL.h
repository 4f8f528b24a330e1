// The browser build has no SDL. The card code shared with the window build names SDL's audio
// device; in a page that device is never there (the card is always the virtual one, fed by
// the waits and played by the page), so these answer "no device" and nothing else.
#pragma once

#include <cstdint>

using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using SDL_AudioDeviceID = std::uint32_t;
using SDL_AudioCallback = void (*)(void*, Uint8*, int);

constexpr std::uint32_t SDL_INIT_AUDIO = 0x10;
constexpr std::uint32_t SDL_INIT_VIDEO = 0x20;
constexpr Uint16 AUDIO_U8 = 0x0008;

struct SDL_AudioSpec {
    int freq = 0;
    Uint16 format = 0;
    Uint8 channels = 0;
    Uint16 samples = 0;
    SDL_AudioCallback callback = nullptr;
};

inline std::uint32_t SDL_WasInit(std::uint32_t) {
    return 0;
}
inline int SDL_InitSubSystem(std::uint32_t) {
    return -1;
}
inline SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) {
    return 0;
}
inline void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
inline void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}
