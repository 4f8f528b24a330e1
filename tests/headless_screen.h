// The graphics screen of a headless run, set up the way the tests and the benchmarks draw on
// it: no gtest here, so the benchmarks can share it.
#pragma once

#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "machine/options.h"

// Starts the headless machine (once for the program) and opens the 320-wide double-buffered
// screen, the hidden page at line 241 and the view at the top left. onClose answers the
// machine's request to close: headless without an input script it asks at the first retrace.
inline void StartHeadlessScreen(machine::CloseHandler onClose) {
    static const bool started = [] {
        machine::Options.Headless = true;
        return machine::MachineStart();
    }();
    (void)started;
    machine::SetCloseHandler(onClose);
    SetMode(1, 320);
    SetDoubleBuffer(241);
    SetStartAddress(0, 0);
}

// What a battle draws with besides the screen: the game font, the sprites, the trigonometry
// tables and the homeworlds at their places.
inline void PrepareBattleDrawing() {
    InitText();
    RegisterFont(GameFont);
    SelectFont(2);
    for (int n = 1; n <= 56; ++n) PrepareSprite(n);
    BuildTrigTables();
    PlaceHomeworlds();
}
