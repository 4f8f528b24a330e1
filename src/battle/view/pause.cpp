#include "battle/view/pause.h"

#include "battle/record/replay.h"
#include "battle/state/state.h"
#include "battle/view/display.h"
#include "graphics/modes.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/input.h"
#include "services/settings.h"
#include "sound/service.h"

namespace {

constexpr std::uint8_t ScanP = 0x19;
std::uint32_t FocusLossesSeen = 0;

bool IsPauseKey(const machine::Keystroke& k) {
    return k.Scan == machine::PauseScan && k.Char == 0;
}

// P pauses unless a player of this battle has it as one of his controls.
bool PIsFree() {
    const int players = BattleState.GameKind == TwoPlayersOneKeyboard ? 2 : 1;
    for (int p = 1; p <= players; ++p) {
        const KeyBinding& k = Settings.Keys[p];
        for (std::uint8_t bound : {k.AntiClockwise, k.Clockwise, k.Forward, k.Fire, k.Reverse, k.Special})
            if (bound == ScanP) return false;
    }
    return true;
}

// With Shift, Ctrl (the fire key) or Alt held too: the P key's keystroke, whatever character.
bool IsP(const machine::Keystroke& k) {
    return k.Scan == ScanP && PIsFree();
}

// Takes the first waiting keystroke when it pauses (or ends a pause: `orEsc`).
bool TakePauseKey(bool orEsc) {
    machine::Keystroke k;
    if (!machine::KeyboardQueuePeek(k)) return false;
    if (!IsPauseKey(k) && !IsP(k) && !(orEsc && k.Char == 27)) return false;
    machine::KeyboardQueueRead();
    return true;
}

void Hold() {
    HoldSound(true);
    if (BattleDrawing) DrawTextCentred(160, 96, VisiblePage, 15, "PAUSED");
    for (;;) {
        WaitRetrace();
        if (TakePauseKey(true)) break;
        machine::KeyboardQueueFlush(); // other keys do nothing while paused
    }
    FocusLossesSeen = machine::FocusLosses();
    HoldSound(false);
}

} // namespace

void PauseBattleStarts() {
    FocusLossesSeen = machine::FocusLosses(); // a focus lost in the menus pauses nothing
}

bool BattlePausable() {
    const std::uint8_t kind = BattleState.GameKind;
    return (kind == OnePlayer || kind == TwoPlayersOneKeyboard) && !DemoPlaying();
}

void PauseAtFrameBoundary() {
    if (!BattlePausable()) return;
    // Whatever arrived since the last wait (in the window, a key pressed while the frame was
    // computed), so that the frame cannot read the key that pauses it.
    machine::TakeInAll();
    const std::uint32_t losses = machine::FocusLosses();
    const bool focusLost = losses != FocusLossesSeen;
    FocusLossesSeen = losses;
    if (TakePauseKey(false) || (focusLost && machine::Options.FocusPause)) Hold();
}
