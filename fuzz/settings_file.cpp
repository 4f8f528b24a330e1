// "config.dat" and "config2.dat": the reader must take any bytes, and whatever it reads must
// come back unchanged when saved and read again.
#include "frontend/program/settings_file.h"
#include "fuzz_support.h"
#include "machine/pc/input.h"
#include "services/keyboard.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("config.dat", data, size);
    // A line 4 of "UNKNOWN" asks the three first-run questions: answer them all.
    FlushKeyboard();
    for (int i = 0; i < 3; ++i) machine::PostKeystroke('Y', 21);
    ReadSettingsFile("config.dat");
    FlushKeyboard();

    const std::string once = SettingsText();
    fuzz::WriteInput("config2.dat", once);
    ReadSettingsFile("config2.dat");
    if (SettingsText() != once) fuzz::Broken("settings read back differ from those saved");
    return 0;
}
