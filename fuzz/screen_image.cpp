// Screen images ("qox.dat", "back.dat", "title.dat"): 64770 bytes, palette then two halves.
#include "battle/view/sprites.h"
#include "frontend/screens/screens.h"
#include "fuzz_support.h"
#include "graphics/modes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    SetMode(0, 320);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("title.dat", data, size);
    LoadScreenImage("title.dat");
    // No colour of the captured palette may be above 63, whatever the file held.
    for (int i = 0; i < 255; ++i)
        for (int c = 0; c < 3; ++c)
            if (CurrentPalette.Colours[i][c] > 63) fuzz::Broken("palette component above 63");
    return 0;
}
