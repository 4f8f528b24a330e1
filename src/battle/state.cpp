/*
 * Holds the single storage for objects, pair distances and battle globals.
 */
#include "battle/state.h"

Array1<BattleObject, Objects> ObjectTable;
Array1<Array1<double, Objects>, Objects> SquaredDistance;
BattleStateRecord BattleState;
