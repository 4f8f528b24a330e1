#include "battle/loop.h"

#include "battle/io/events.h"
#include "battle/io/input.h"
#include "battle/net/netbattle.h"
#include "battle/net/prediction.h"
#include "battle/record/lockstep.h"
#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "battle/steps/motion.h"
#include "battle/steps/pilot.h"
#include "battle/steps/shipsystems.h"
#include "battle/steps/weapons.h"
#include "battle/view/camera.h"
#include "battle/view/display.h"
#include "battle/view/pause.h"

namespace {

// Frame steps 1 to 17, with step 3's inputs given, or (none given) from the lockstep source.
void FrameSteps(const FrameInputs* given) {
    const bool drawing = BattleDrawing;
    // What only the pictures need (the stars' parallax, the sparks) moves in drawn frames, and
    // in the frames of a drawn battle that are simulated again.
    const bool scenery = drawing || BattleSceneryMoves;
    BattleState.FrameCounter = static_cast<std::uint16_t>((BattleState.FrameCounter + 1) % 360);
    if (drawing) ClearBattleView();

    if (given)
        ApplyFrameInputs(*given); // step 3: a frame simulated again
    else
        LockstepControls(); // step 3: keys and link, or the demo being played

    for (int i = 1; i <= ShipSlots; ++i) {
        const BattleObject& ship = ObjectTable[i];
        if (ship.Class != 0 && (ship.Controller == AlliedPilot || ship.Controller == HostilePilot) &&
            ship.DeathTimer == 0)
            RunPilot(i);
    }
    for (int i = 1; i <= ShipSlots; ++i) {
        if (ObjectTable[i].Class == 0 || ObjectTable[i].DeathTimer != 0) continue;
        MoveShip(i);
        FireMainWeapon(i);
    }
    RunSpecials();
    CameraStep();
    if (scenery) MoveStars();
    if (drawing) DrawStars();

    HomeworldOrbitAndNearest();
    if (drawing) DrawHomeworlds();
    HomeworldDeaths();

    for (int i = 1; i <= ShipSlots; ++i) {
        if (ObjectTable[i].Class == 0) continue;
        if (drawing) CaptureShipImage(i);
        // The warp jump moves the ship, drawing its streak of images when drawing; the ship's
        // own image then goes on top.
        if (ObjectTable[i].Class == 8 && ObjectTable[i].SpecialOn) WarpJump(i);
        if (drawing) DrawShip(i);
        ShipDeathStep(i);
        if (drawing) DrawTargetMarker(i);
    }

    FlyProjectiles();
    if (drawing) UpdateBlinkColours();
    if (scenery) AgeParticles();
    if (drawing) DrawParticles();
    Regenerate();
    if (drawing) DrawStatusPanel();

    // The message clock runs here, not in the drawing, so a drawn and an undrawn run agree.
    if (BattleState.MessageTimer > 0) --BattleState.MessageTimer;
    if (drawing) {
        DrawMessages();
        ShowBattleFrame();
    }
}

} // namespace

void RunBattleFrame() {
    FrameSteps(nullptr);
}

void RunBattleFrameWith(const FrameInputs& inputs) {
    FrameSteps(&inputs);
}

bool BattleContinues() {
    if (BattleLink.Lost || BattleLink.Left || BattleLink.OutOfStepAt != 0) return false;
    // Every station of a network game ends it after the same frame, also one whose ship is
    // gone: it goes on following the battle until it is decided.
    // A predicted battle is decided by its confirmed frames only.
    if (PredictionRunning()) return !PredictionEnded();
    if (BattleState.GameKind == NetworkGame) return NetworkBattleGoesOn();
    const int eh = BattleState.EnemyHomeworld;
    // A mission of kind 1 without an enemy homeworld has nothing to watch.
    if (BattleState.GameKind == OnePlayer && BattleState.MissionKind == 1 && eh >= 1 && eh <= 9 &&
        ObjectTable[HomeworldBase + eh].Class == 0)
        return false;
    const int local = BattleState.LocalSlot;
    if (local < 1 || local > ShipSlots || ObjectTable[local].Class == 0) return false;
    return BattleState.EnemiesLeft != 0;
}

void RunBattle() {
    LockstepBattleStart();
    if (BattleEvents.BattleStarts) BattleEvents.BattleStarts();
    NoteBattleSides();
    PauseBattleStarts();
    bool more = true;
    while (more) {
        PauseAtFrameBoundary(); // a paused battle waits here, between two frames
        if (!PredictionFrameStarts()) break;
        RunBattleFrame();
        more = LockstepFrameEnd() && BattleContinues();
    }
    LockstepBattleEnd();
    if (BattleEvents.BattleEnds) BattleEvents.BattleEnds();
}
