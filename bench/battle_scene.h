// The battle scene the frame benchmarks measure: the screen and what a battle draws with,
// the melee's level laid out (so all nine classes' frames are turned), then the committed
// fleet battle's start (tests/fixtures/fleet.demo).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/setup/levelfile.h"
#include "battle/setup/setup.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/view/camera.h"
#include "battle/view/shipimages.h"
#include "graphics/images.h"
#include "graphics/primitives.h"
#include "machine/runtime/random.h"
#include "services/settings.h"
#include "services/xms.h"

#include "../tests/headless_screen.h"

namespace {

// The melee as a level record: the player's Galaxy among seven allies and eight hostile
// ships of every class, around DS9.
LevelRecord MeleeRecord() {
    std::vector<std::uint8_t> b(LevelRecordBytes, 0);
    auto put32 = [&](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    const char* line = "Melee over DS9";
    b[0] = static_cast<std::uint8_t>(std::strlen(line));
    std::memcpy(&b[1], line, std::strlen(line));
    b[505] = 15;
    b[506] = 1;
    for (int s = 1; s <= 16; ++s) {
        b[506 + s] = static_cast<std::uint8_t>((s - 1) % 9 + 1);
        if (s >= 2) b[521 + s] = s % 2; // odd slots hostile
        const int angle = (s - 1) * 22;
        put32(534 + 4 * s, 7000 + CosTable(angle) * 700 / 500);
        put32(598 + 4 * s, 5000 + SinTable(angle) * 500 / 500);
        const int heading = (angle + 180) % 360;
        b[664 + 2 * s] = static_cast<std::uint8_t>(heading & 0xFF);
        b[665 + 2 * s] = static_cast<std::uint8_t>(heading >> 8);
    }
    b[698] = 0;
    b[699] = 0;
    return DecodeLevelRecord(b.data());
}

// Headless without an input script the machine asks to close at once; a measuring run has
// no one to ask, so it stays.
void StayOpen() {
    machine::SetCloseHandler(StayOpen);
}

// Headless (virtual time) or in a window (real time: run it under xvfb-run).
void StartGraphics(bool window) {
    if (window) {
        machine::Options.Headless = false;
        if (!machine::MachineStart()) std::exit(1);
        machine::SetCloseHandler(StayOpen);
        SetMode(1, 320);
        SetDoubleBuffer(241);
        SetStartAddress(0, 0);
    } else {
        StartHeadlessScreen(StayOpen);
    }
    PrepareBattleDrawing();
    // The blocks StartUp would have obtained: the turned frames are drawn from them.
    if (!AllocateShipImageBlocks()) {
        std::fprintf(stderr, "no extended memory for the ship images\n");
        std::exit(1);
    }
    Settings.GameSpeed = 2;
    Settings.SoundEffects = false;
    for (int c = 1; c <= 9; ++c) Settings.ShipName[c] = "Ship";
    LoadPaletteFile(DRELL_DATA_DIR "/pal1.pal");
}

// Set-up of the melee without the screens: layout, the common end, a clean history.
void SetUpMelee() {
    machine::RandSeed = 1;
    BattleState.GameKind = OnePlayer;
    BattleState.LocalSlot = 1;
    BattleState.Level = 1;
    CommonStart();
    LayOutOnePlayerLevel(MeleeRecord());
    for (int c = 1; c <= 9; ++c)
        if (InBattle[c] && !FramesMade[c]) {
            FramesMade[c] = true;
            for (int f = 0; f < ShipFramesPerClass; ++f) TurnShipFrame(c, f);
        }
    CommonEnd();
    ClearBattleHistory();
    SetClipRect(0, 0, 79, 199);
    CameraStep();
}

const Demo& FleetRecording() {
    static Demo fleet;
    if (fleet.Battles.empty()) {
        std::string error;
        if (!ReadDemoFile(DRELL_SOURCE_DIR "/tests/fixtures/fleet.demo", fleet, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
    }
    return fleet;
}

// The scene of the measurements: the drawing set up as for the melee (all nine classes'
// frames turned), then the fleet battle's start, and its recorded inputs when `replay`
// (otherwise the player flies from the keyboard).
void SetUpFleet(bool replay = true) {
    SetUpMelee();
    if (replay) {
        StartDemoPlayback(FleetRecording());
        LockstepBattleStart();
    } else {
        std::string error;
        LoadBattleSnapshot(FleetRecording().Battles[0].Snapshot, error);
    }
    CameraStep();
}

} // namespace
