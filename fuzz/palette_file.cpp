// Palette files ("pal1.pal", "pal3.pal"): 768 text lines of one number each.
#include "battle/view/sprites.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("pal1.pal", data, size);
    LoadPaletteFile("pal1.pal");
    if (CurrentPalette.First != 1 || CurrentPalette.Count != 255) fuzz::Broken("palette block not 1..255");
    return 0;
}
