// Effect samples ("FIRE.RAW" and the others): headerless 8-bit PCM of any length. The store
// takes what fits, and a loaded sample plays through the mixer without reading outside it.
#include "fuzz_support.h"
#include "sound/mixer.h"
#include "sound/service.h"
#include "sound/voices.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    BuildVolumeTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the load flags (bit 7 unsigned data) and the output; second: effects level.
    const std::uint8_t flags = data[0];
    SoundMode = 0;
    SetVolumes(255, 255, data[1]);
    SoundConfig = SoundConfigRecord{};
    SoundConfig.CardKind = (flags & 1) ? 2 : 1;
    ComputeOutputConstants(EffectiveRate(SoundConfig.OutputRate), SoundConfig.CardKind != 1);
    fuzz::WriteInput("FIRE.RAW", data + 2, size - 2);

    ReleaseSamples();
    // Twice, so a second sample lands after the first in the store.
    bool error = false;
    const std::uint16_t first = LoadSample("fire.raw", flags & 0x80, &error);
    if (error || first != 0) fuzz::Broken("a readable sample was not loaded");
    const std::uint16_t second = LoadSample("FIRE.RAW", flags & 0x80, &error);
    if (error || second != 2) fuzz::Broken("a second sample was not loaded");
    const std::uint32_t expected = static_cast<std::uint32_t>(size - 2) & 0xFFFE;
    for (const SampleEntry& e : SampleTable)
        if (e.Length != expected || e.Start % 16 != 0 || e.Start + e.Length > SampleStore.size())
            fuzz::Broken("sample table entry wrong");

    PlaySample(first, 22222, 0);
    PlaySample(second, static_cast<std::uint16_t>(8000 + flags * 64), flags & 0x80);
    for (int pass = 0; pass < 8; ++pass) MixChunk();
    return 0;
}
