// The game's sounds: the twelve effect samples and the music module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The module "music.dat", as bytes.
std::vector<std::uint8_t> ComposeMusic();

// The effect samples by file name, 8-bit signed PCM.
struct EffectSound {
    const char* File;
    int Rate;
    std::vector<std::uint8_t> Bytes;
};
std::vector<EffectSound> MakeEffects();
