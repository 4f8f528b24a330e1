/*
 * Sets the view for the frame and then refreshes the ship distances. The zoom is settled first
 * because centring scales half the screen by it, and the old camera position is saved before it is
 * overwritten because MoveStars shifts the stars by the difference. The zoom changes by at most
 * one level a call, so a sudden gap of 600 units goes from 1 to 2 and reaches 4 on the next call.
 */
#include "battle/view/camera.h"

#include <cstdlib>

#include "battle/state/state.h"
#include "battle/view/display.h"
#include "machine/runtime/arith.h"

namespace {

void CentreOn(double lx, double ly, double tx, double ty) {
    const std::int32_t zoom = BattleState.Zoom;
    // The camera is the top left corner: at zoom 2, ships at 1000 and 1400 give 1200 - 320 = 880.
    BattleState.CameraX = Div(Trunc(lx + tx), 2) - zoom * 160;
    BattleState.CameraY = Div(Trunc(ly + ty), 2) - zoom * 100;
}

} // namespace

void MeasureShipDistances() {
    for (int a = 1; a <= ShipSlots; ++a)
        for (int b = a + 1; b <= ShipSlots; ++b) {
            const double dx = ObjectTable[a].X - ObjectTable[b].X;
            const double dy = ObjectTable[a].Y - ObjectTable[b].Y;
            SquaredDistance[a][b] = dx * dx + dy * dy;
            SquaredDistance[b][a] = SquaredDistance[a][b];
        }
}

void CameraStep() {
    const BattleObject& local = ObjectTable[BattleState.LocalSlot];
    const int t = local.Target;
    const double lx = local.X, ly = local.Y;
    const double tx0 = t == 0 ? lx : ObjectTable[t].X;
    const double ty0 = t == 0 ? ly : ObjectTable[t].Y;
    const std::int32_t dx = std::abs(Trunc(lx - tx0));
    const std::int32_t dy = std::abs(Trunc(ly - ty0));

    bool far = false;
    const std::uint16_t before = BattleState.Zoom;
    switch (BattleState.Zoom) {
    case 1:
        if (dy > 140 || dx > 260) BattleState.Zoom = 2;
        break;
    case 2:
        if (dy < 140 && dx < 260) BattleState.Zoom = 1;
        if (dy > 340 || dx > 560) BattleState.Zoom = 4;
        break;
    case 4:
        if (dy < 340 && dx < 560)
            BattleState.Zoom = 2;
        else
            far = dx > 1200 || dy > 700;
        break;
    default: BattleState.Zoom = 1; break; // only 1, 2 and 4 exist; never divide by anything else
    }
    if (BattleState.Zoom != before) ScatterStars();

    BattleState.PrevCameraX = BattleState.CameraX;
    BattleState.PrevCameraY = BattleState.CameraY;
    CentreOn(lx, ly, tx0, ty0);

    if (far) {
        if (BattleState.GameKind == TwoPlayersOneKeyboard) {
            // Two ships on one screen must not drift apart for ever: send them back.
            for (int s = 1; s <= 2; ++s) {
                BattleObject& ship = ObjectTable[s];
                if (ship.Speed != 0) ship.Heading = static_cast<std::int16_t>(Mod(ship.Heading + 180, 360));
            }
        } else {
            // Stands in for a target too far away to show, keeping the local ship in view: with
            // the ship at 5000 and the target at 8000, tx becomes 6200 and the centre 5600, so the
            // ship is 150 pixels from the middle at zoom 4.
            double tx = tx0, ty = ty0;
            if (dx > 1200) tx = lx - tx > 1200 ? lx - 1200 : lx + 1200;
            if (dy > 700) ty = ly - ty > 700 ? ly - 700 : ly + 700;
            CentreOn(lx, ly, tx, ty);
        }
    }

    const std::int32_t zoom = BattleState.Zoom;
    // Rounding to a multiple of the zoom makes the view move by whole pixels; at zoom 4, 883
    // becomes 880.
    BattleState.CameraX = Div(BattleState.CameraX, zoom) * zoom;
    BattleState.CameraY = Div(BattleState.CameraY, zoom) * zoom;

    MeasureShipDistances();
}
