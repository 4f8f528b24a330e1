// "music.dat": an Amiga MOD module. Loading must refuse what it cannot hold, and a module it
// accepts must play (song ticks and mixing) without reading outside its tracks and samples.
#include "fuzz_support.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    BuildVolumeTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("music.dat", data, size);
    if (!LoadModuleFile("music.dat")) return 0;
    if (Module.TrackCount() > MaxTracks) fuzz::Broken("more tracks than a byte can name");
    for (const Instrument& i : Module.Instruments) {
        if (i.Volume > 64 || i.Finetune > 15) fuzz::Broken("instrument volume or finetune out of range");
        if (i.Length != 0 && i.Start + i.Length > Module.SampleBlock.size())
            fuzz::Broken("instrument outside the sample block");
    }
    ComputeOutputConstants(EffectiveRate(22222), (size & 1) != 0);
    ResetSong();
    EngineState = 2;
    // About twenty seconds of song: enough to pass jumps, breaks, loops and delays.
    for (int tick = 0; tick < 1000 && EngineState < 3; ++tick) {
        SongTick();
        MixChunk();
    }
    EngineState = 0;
    return 0;
}
