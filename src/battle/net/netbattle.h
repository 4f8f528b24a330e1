// What decides a network battle on every station alike. Each station names the other
// players by their place relative to its own player (allied, enemy), so the battle's end and
// its count of opponents are taken from what every station shares: the ship classes' sides
// and who is still in the ring.
#pragma once

#include "battle/state/state.h"

// At the start of a battle: this station's side and which sides had opponents at all.
void NoteBattleSides();

// The side of the class this station's player flew at the start (0 outside network games).
int LocalBattleSide();

// Whether a ship of class `c` is an opponent of this station's player.
bool OpposesLocalPlayer(int c);

// Whether a slot's player takes part in the ring (a human still in the battle).
bool InRing(int slot);

// Slots 1..16 that are in the ring.
using RingSlots = Array1<bool, ShipSlots>;
RingSlots SlotsInRing();

// Frame step 18 of a network battle: it goes on while some player in the ring still has an
// opponent to beat (or had none to begin with: such a side can only leave). Every station
// computes the same answer after the same frame, so they all end it together.
bool NetworkBattleGoesOn();
