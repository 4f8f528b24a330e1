// The battle as a played game leaves it before the first frame: graphics mode 1 with its
// pages, the trigonometry tables and homeworlds, the sprite table and every class's turned
// frames in the frame store, so that fuzzed battles are drawn as well as run.
#pragma once

#include <cstdlib>

#include "battle/state/state.h"
#include "battle/view/display.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/modes.h"
#include "services/settings.h"
#include "services/xms.h"

namespace fuzz {

inline void PrepareBattle() {
    SetMode(1, 320);
    SetDoubleBuffer(241);
    BuildTrigTables();
    PlaceHomeworlds();
    Settings.SoundEffects = false;
    XmsInit();
    if (!AllocateShipImageBlocks()) std::abort();
    for (int n = 1; n <= 56; ++n) PrepareSprite(n);
    for (int c = 1; c <= 9; ++c) {
        for (int f = 0; f < ShipFramesPerClass; ++f) TurnShipFrame(c, f);
        FramesMade[c] = true;
    }
    BattleDrawing = true;
}

} // namespace fuzz
