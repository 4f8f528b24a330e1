// The network join: on the text screen, finds out whether a game is being gathered on
// GameSocket. If not, this station becomes player 1 and gathers the others until its player
// presses Space (or the sixteenth has joined); if so, it asks to join and is given a number.
// Then every station learns the number of players, every player's ship class and name, and
// player 1's computer-ships setting.
#pragma once

#include <cstdint>
#include <string>

#include "link/namerecord.h"
#include "machine/runtime/array1.h"

struct NetRoster {
    int LocalSlot = 0;                // this station's player number, 1..16
    int Count = 0;                    // players, 1..16
    Array1<std::uint8_t, 16> Class{}; // 0 = none
    Array1<std::string, 16> Name;
    std::uint8_t ComputerShips = 0; // player 1's
};

enum class JoinResult {
    Joined,
    Failed,  // the socket could not be opened, the game had started, or a number made no sense
    Escaped, // the player gave up with Esc
    Lost,    // the network stayed silent for the link time-out ("LINK LOST")
};

// Runs the join on the text screen (it switches to it) and leaves the screen there; the
// caller goes back to graphics. `ownName` is cut to 20 characters.
JoinResult NetworkJoin(std::uint8_t ownClass, const std::string& ownName, std::uint8_t computerShips,
                       NetRoster& roster);

