/*
 * Judges sides by the ship classes in the object table, so the answers do not hang on how a
 * station labels its players. NoteBattleSides must run at the battle's start: it fills LocalSide
 * and HadOpponents, which the later tests read.
 */
#include "battle/net/netbattle.h"

#include "battle/state/state.h"

namespace {

constexpr int Sides = 8;
int LocalSide = 0;
Array1<bool, Sides> HadOpponents{};

int SideOf(int c) {
    // A class outside 1..9 gives side 0, which no test counts as an opponent.
    return c >= 1 && c <= 9 ? ShipClassTable[c].Side : 0;
}

// Ships of another side still in the battle (alive, dying or waiting to be reborn).
bool OpponentsLeft(int side) {
    for (int s = 1; s <= ShipSlots; ++s) {
        const int other = SideOf(ObjectTable[s].Class);
        if (other != 0 && other != side) return true;
    }
    return false;
}

} // namespace

void NoteBattleSides() {
    const int local = BattleState.LocalSlot;
    LocalSide = BattleState.GameKind == NetworkGame && local >= 1 && local <= ShipSlots
                    ? SideOf(ObjectTable[local].Class)
                    : 0;
    for (int side = 1; side <= Sides; ++side) HadOpponents[side] = OpponentsLeft(side);
}

int LocalBattleSide() {
    return LocalSide;
}

bool OpposesLocalPlayer(int c) {
    const int side = SideOf(c);
    return side != 0 && side != LocalSide;
}

bool InRing(int slot) {
    const std::uint8_t c = ObjectTable[slot].Controller;
    return c == LocalPlayer || c == AlliedHuman || c == EnemyHuman;
}

RingSlots SlotsInRing() {
    RingSlots members{};
    for (int s = 1; s <= ShipSlots; ++s) members[s] = InRing(s);
    return members;
}

bool NetworkBattleGoesOn() {
    for (int s = 1; s <= ShipSlots; ++s) {
        if (!InRing(s)) continue;
        const int side = SideOf(ObjectTable[s].Class);
        // A side that had opponents and has none left no longer holds the battle open; with nobody
        // in the ring the answer is false.
        if (side == 0 || !HadOpponents[side] || OpponentsLeft(side)) return true;
    }
    return false;
}
