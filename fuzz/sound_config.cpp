// "SS3.CFG", read by the sound service's first command: keys anywhere in a line, values as
// characters bit by bit. Whatever the file says, the settings stay within the card's ranges.
#include "fuzz_support.h"
#include "sound/service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("SS3.CFG", data, size);
    SoundConfig = SoundConfigRecord{};
    SoundMode = 0;
    if (!SoundInit()) fuzz::Broken("SS3.CFG present but not read");
    const SoundConfigRecord& c = SoundConfig;
    if (c.BasePort < 0x210 || c.BasePort > 0x280 || c.BasePort % 0x10 != 0) fuzz::Broken("base port out of range");
    if (c.Dma > 3) fuzz::Broken("dma channel above 3");
    if (c.Irq > 17) fuzz::Broken("irq above 17");
    if (c.CardKind > 7) fuzz::Broken("card kind above 7");
    if (SoundMode > 3) fuzz::Broken("sound mode above 3");
    return 0;
}
