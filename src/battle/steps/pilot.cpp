// The computer pilot: six behaviour modes with a countdown, one aiming rule for the
// attacking modes and a rule per class for when to use the special.
#include "battle/steps/pilot.h"

#include <cmath>
#include <cstdlib>

#include "battle/state/state.h"
#include "battle/steps/targeting.h"
#include "machine/runtime/arith.h"

namespace {

bool InRange(int slot, int target, double limit) {
    return target != 0 && SquaredDistance[slot][target] < limit;
}

// Step 3: when the class wants its special this frame.
bool ClassWantsSpecial(const BattleObject& ship, int slot) {
    switch (ship.Class) {
    case 1:
    case 6:
    case 8: return false; // only in the aiming situations below
    case 2:
    case 4:
    case 5:
    case 7: return ship.SpecialRest == 0;
    case 3: return !(ship.Weapons > 95 && ship.Engine > 95);
    case 9:
        // A Target of 0 is out of range.
        if (ship.Target == 0) return false;
        return !(SquaredDistance[slot][ship.Target] > PilotFireRange || ship.SpecialRest > 0);
    default: return true;
    }
}

// Leaving the charge: the nearest opposing ship, among ship slots only. Opposition is the
// same rule as retargeting after a death, so an allied pilot picks a hostile ship (never
// itself) and every station of a network game makes the same pick.
void ChooseShipTarget(int slot) {
    ObjectTable[slot].Target = NearestWhere(
        slot, 1, ShipSlots, [slot](int, int j) { return ObjectTable[j].Class != 0 && Opposes(slot, j); });
}

// Network games: the nearest ship of another side.
void ChooseNetworkTarget(int slot) {
    const std::uint8_t side = ShipClassTable[ObjectTable[slot].Class].Side;
    ObjectTable[slot].Target = NearestWhere(slot, 1, ShipSlots, [side](int, int j) {
        const std::uint8_t c = ObjectTable[j].Class;
        return c != 0 && ShipClassTable[c].Side != side;
    });
}

void ChangeMode(BattleObject& ship, int slot) {
    switch (ship.PilotMode) {
    case 2:
        ship.PilotMode = 3;
        ship.PilotTimer = 50;
        ChooseShipTarget(slot);
        break;
    case 3:
        ship.PilotMode = 4;
        ship.PilotTimer = static_cast<std::uint8_t>(10 * slot + 80);
        break;
    case 4:
        ship.PilotMode = 3;
        ship.PilotTimer = 50;
        break;
    case 5:
        ship.PilotMode = 4;
        ship.PilotTimer = 80;
        break;
    case 6:
        ship.PilotMode = 3;
        ship.PilotTimer = 60;
        break;
    default: break; // dormant pilots stay dormant until hit
    }
}

} // namespace

std::int16_t PilotBearing(double fromX, double fromY, double toX, double toY) {
    if (toX == fromX) return toY >= fromY ? 90 : 270;
    std::int32_t b = Round(std::atan((toY - fromY) / (toX - fromX)) / 3.1415926536 * 180);
    if (toX < fromX)
        b += 180;
    else if (toY < fromY)
        b += 360;
    return static_cast<std::int16_t>(b);
}

void RunPilot(int slot) {
    BattleObject& ship = ObjectTable[slot];
    ControlSet& c = ship.Controls;

    c.TurnLeft = c.TurnRight = c.Fire = c.Thrust = c.Reverse = false;
    ship.WantsSpecial = true;

    if (BattleState.GameKind == NetworkGame && BattleState.FrameCounter % 160 == 9 * slot)
        ChooseNetworkTarget(slot);

    if (!ClassWantsSpecial(ship, slot)) ship.WantsSpecial = false;
    if (ship.PilotTimer < 3) ship.WantsSpecial = false;
    if (ship.Energy < 10) {
        ship.WantsSpecial = false;
        ship.SpecialRest = PilotSpecialPause;
    }
    if (ship.SpecialRest > 0) --ship.SpecialRest;
    if (ship.PilotTimer > 0) --ship.PilotTimer;
    c.Special = ship.WantsSpecial;

    // Too close to a homeworld while attacking: back off.
    if (ship.NearestHome >= 1 && ship.NearestHome <= 9 &&
        SquaredDistance[slot][HomeworldBase + ship.NearestHome] < PilotRetreatRange &&
        (ship.PilotMode == 3 || ship.PilotMode == 4)) {
        ship.PilotMode = 5;
        ship.PilotTimer = 80;
    }

    if (ship.PilotTimer == 0) ChangeMode(ship, slot);

    switch (ship.PilotMode) {
    case 1:
        c.Fire = true;
        c.Special = false;
        return;
    case 2:
        c.TurnLeft = ship.PilotTimer >= 15 && ship.PilotTimer <= 30;
        c.Thrust = true;
        c.Special = false;
        return;
    case 3:
    case 4:
    case 5:
    case 6: break;
    default: return;
    }

    // Aiming. With no target there is nothing to aim at: no bearing, no aimed fire and no
    // aimed special; the mode still flies.
    const int t = ship.Target;
    bool aimed = false;
    std::int32_t r = 0;
    if (t != 0) {
        const BattleObject& target = ObjectTable[t];
        const std::int16_t b = PilotBearing(ship.X, ship.Y, target.X, target.Y);
        r = ship.Heading - b;
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        aimed = true;
        const bool inRange = InRange(slot, t, PilotFireRange);
        if (std::abs(r) < 15 && inRange) {
            c.Fire = true;
            if (ship.Class == 1 && ship.Energy > 50) {
                c.Special = true; // the photon spread instead of the torpedo
                c.Fire = false;
            }
        }
        if (std::abs(r) > 165 && inRange && (ship.Class == 6 || ship.Class == 8)) {
            c.Special = true; // aft torpedo, or warp away
            c.Fire = false;
        }
    }

    switch (ship.PilotMode) {
    case 3:
        if (ship.PilotTimer >= 40 && ship.PilotTimer <= 50) {
            if (ship.Y > 0) c.TurnLeft = true;
            if (ship.Y < 0) c.TurnRight = true;
        }
        c.Thrust = true;
        break;
    case 4:
        if (aimed) {
            if (r < 2) c.TurnRight = true;
            if (r > 2) c.TurnLeft = true;
        }
        if (ship.PilotTimer > 20) c.Thrust = true;
        break;
    case 5: c.Reverse = true; break;
    case 6:
        c.Thrust = true;
        c.Special = false;
        break;
    default: break;
    }
}
