#include "frontend/program/reporter.h"

#include "frontend/screens/numbers.h"
#include "graphics/modes.h"
#include "graphics/mouse.h"
#include "machine/pc/audio.h"
#include "machine/pc/console.h"
#include "services/keyboard.h"
#include "services/settings.h"
#include "services/xms.h"
#include "sound/service.h"

namespace {

// The sound service lets go of its samples and music; then the card itself is stopped, so
// nothing keeps playing whatever state the service was left in.
void SilenceSound() {
    if (Settings.SoundEffects) ReleaseSamples();
    if (Settings.Music) {
        StopMusic();
        FreeModule();
    }
    machine::AudioShutdown();
}

} // namespace

void ReportFatalError(int code, std::uint16_t segment, std::uint16_t offset) {
    if (code == 0) return;
    RemoveKeyboardHandler();
    RemoveMouse();
    if (code != 1) {
        SetTextMode();
        machine::ConsoleWriteLine("ERROR " + IntToText(code) + " at " + IntToText(segment) + " : " +
                                  IntToText(offset));
        machine::ConsoleWriteLine("Please write down both these numbers and report them to Quenmarl");
    }
    SilenceSound();
    FreeShipImageBlocks();
}
