// The network join: finds out whether a game is being gathered on
// GameSocket. If not, this station becomes player 1 and gathers the others until its player
// presses Space (or the sixteenth has joined); if so, it asks to join and is given a number.
// Then every station learns the number of players, every player's ship class and name, and
// player 1's computer-ships setting.
#pragma once

#include <cstdint>
#include <string>

#include "link/linkevents.h"
#include "link/namerecord.h"
#include "machine/runtime/array1.h"

struct NetRoster {
    int LocalSlot = 0;                // this station's player number, 1..16
    int Count = 0;                    // players, 1..16
    Array1<std::uint8_t, 16> Class{}; // 0 = none
    Array1<std::string, 16> Name;
    std::uint8_t ComputerShips = 0; // player 1's
};

// Runs the join; what it has to say goes to `report` (the front end shows it on the text
// screen). `ownName` is cut to 20 characters.
// Done: `roster` holds the game. Left: the player gave up with Esc. Lost: the network stayed
// silent for the link time-out (a Lost event). Refused: the socket could not be opened
// (silently), the game had started or a number made no sense (Refused events).
LinkOutcome NetworkJoin(std::uint8_t ownClass, const std::string& ownName, std::uint8_t computerShips,
                        NetRoster& roster, const LinkListener& report);
