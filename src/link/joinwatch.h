// The stations of a game being gathered that fall silent. Once a station is in a game (it
// gathers it, or it has taken a number), every wait of its join says a few times a second
// that it is still there; a station heard in the game (player 1 by its offers, a joiner by its
// acceptance) that then says nothing for JoinSilenceMicros has left, and the join ends: on
// its own station first, then, as that one falls silent in turn, on every other. Each tells
// its player who left. Nobody is taken for gone before it was heard in the game.
#pragma once

#include <cstdint>
#include <string>

#include "link/netdriver.h"

constexpr std::uint64_t JoinSilenceMicros = 2500000;

void JoinWatchStart();
void JoinWatchStop();
// Every arrival the join takes in.
void JoinWatchHeard(const NetArrival& arrival);
// A turn of a join wait: this station is heard, and false once a station of the game has
// fallen silent.
bool JoinWatchTurn();
// Who left ("Player N left the game"), once JoinWatchTurn said so.
std::string JoinWatchLeaver();
