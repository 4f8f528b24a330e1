// The stations of a game being gathered that fall silent. Once a station is in a game (it
// gathers it, or it has taken a number), every wait of its join says a few times a second
// that it is still there; a station the join has taken into the game (player 1 whose offer a
// joiner took, a joiner that accepted a number of the game, a player whose address the roster
// exchange learnt) that then says nothing for JoinSilenceMicros has left, and the join ends:
// on every station that notices, which tells the others by a note (and, where a note is lost,
// as it falls silent in turn). Each tells its player who left. A stranger's messages put
// nobody in the game.
#pragma once

#include <cstdint>
#include <string>

#include "link/net/netdriver.h"

constexpr std::uint64_t JoinSilenceMicros = 2500000;

void JoinWatchStart();
void JoinWatchStop();
// A station the join has taken into the game as player `slot`.
void JoinWatchAdd(const std::uint8_t node[6], int slot);
// Every arrival the join takes in: a sign of life of the station that sent it.
void JoinWatchHeard(const NetArrival& arrival);
// A turn of a join wait: this station is heard, and false once a station of the game has
// fallen silent.
bool JoinWatchTurn();
// Who left ("Player N left the game"), once JoinWatchTurn said so.
std::string JoinWatchLeaver();
