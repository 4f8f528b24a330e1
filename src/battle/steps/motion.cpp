#include "battle/steps/motion.h"

#include <cstdlib>

#include "battle/state/state.h"
#include "machine/runtime/arith.h"

void MoveShip(int slot) {
    BattleObject& ship = ObjectTable[slot];
    const ControlSet& c = ship.Controls;
    const int engine = ship.Engine;

    int speed = ship.Speed;
    if (c.Thrust)
        ++speed;
    else if (speed > 0)
        --speed;
    if (c.Reverse)
        --speed;
    else if (speed < 0)
        ++speed;
    if (speed > TopSpeed(engine)) speed = TopSpeed(engine);
    if (speed < ReverseSpeed(engine)) speed = ReverseSpeed(engine);
    ship.Speed = static_cast<std::int16_t>(speed);

    // The limit only applies while a key is held: a spin from a hit is larger than any
    // limit and must wind down one degree a frame, not be cut short.
    int turn = ship.TurnRate;
    if (c.TurnLeft) {
        --turn;
        if (turn < -TurnLimit(engine)) turn = -TurnLimit(engine);
    } else if (c.TurnRight) {
        ++turn;
        if (turn > TurnLimit(engine)) turn = TurnLimit(engine);
    } else if (turn != 0) {
        turn -= turn / std::abs(turn);
    }
    ship.TurnRate = static_cast<std::int16_t>(turn);

    int heading = Mod(ship.Heading + turn, 360);
    if (heading < 0) heading += 360;
    ship.Heading = static_cast<std::int16_t>(heading);

    const double cs = CosTable(heading), sn = SinTable(heading);
    ship.X = (cs * 0.0004) * ship.Speed + ship.X;
    ship.Y = (sn * 0.0004) * ship.Speed + ship.Y;

    // Destroyed weapons hold the delay where it is: no shot until they are repaired.
    if (ship.FireDelay > 0 && ship.Weapons > 0) --ship.FireDelay;
}
