// The stations of a network game: which node address plays which player number. The join
// learns it from the senders of the messages whose turn the ring's order gives to one player;
// once it stands, the waits take messages only from these addresses and the ring each message
// only from the player whose turn it is to send it.
#pragma once

#include <cstdint>

#include "link/net/netdriver.h"

// A new join: nobody is known, nothing stands, every sender is heard.
void StationsForget();
// Notes that `node` spoke as player `slot` (1..16). False when that contradicts what is
// known: the player was heard from another address, or the address as another player.
bool StationClaim(int slot, const std::uint8_t node[6]);
// The roster of `count` players stands when every one of them was heard; the first player
// never heard otherwise (0 when it stands).
int StationsStand(int count);
bool StationsStanding();

// The player number of `node` in the standing roster; 0 for a node of none.
int StationSlot(const std::uint8_t node[6]);
// Whether the arrival may be taken: from a player of the roster, or anyone while the roster
// does not stand.
bool FromStation(const NetArrival& a);
// Whether the arrival came from player `slot` (anyone's while the roster does not stand).
bool FromPlayer(const NetArrival& a, int slot);
