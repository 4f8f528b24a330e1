// What the service, the player and the mixer share inside the sound subsystem: the effect
// voices and the sample store they read.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct EffectVoice {
    bool Active = false;
    std::uint32_t Position = 0; // byte offset in the store
    std::int32_t BytesLeft = 0;
    std::uint32_t Step = 0; // 8.8: source bytes per output sample
    std::uint8_t Fraction = 0;
};
extern std::array<EffectVoice, 4> EffectVoices;

struct SampleEntry {
    std::uint32_t Start;  // byte offset, on a 16-byte boundary
    std::uint32_t Length; // even
};

// 41 pages of 16 KB, taken at the first LoadSample (empty: no store); at most 64 samples.
constexpr std::uint32_t SampleStoreBytes = 41u * 16384u;
constexpr std::size_t MaxSamples = 64;
extern std::vector<std::int8_t> SampleStore;
extern std::vector<SampleEntry> SampleTable;
extern std::uint32_t SampleStoreUsed;

// The voice a new effect takes (mono: 0 and 1; stereo: 0..3, `secondSide` preferring 2 and 3).
int ChooseVoice(bool stereo, bool secondSide);
void ResetVoiceToggles();

// Opens a data file by name, whatever the case of its name on disk; null (with *why saying
// why) when there is none, or it is not a regular file of a sane size.
std::FILE* OpenSoundFile(const char* name, std::string* why = nullptr);
