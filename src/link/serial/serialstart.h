// The start of a serial game, on a cable or a modem line, on the port OpenSerialLink opened:
// who is player 1, and the other player's ship class and name.
#pragma once

#include <cstdint>
#include <string>

#include "link/linkevents.h"

// How often the handshake may cross before the players are told to try again.
constexpr int TieAttempts = 5;

struct SerialPlayer {
    std::uint8_t Class = 0;
    std::string Name;
};

// With `handshake` (the cable) the "C"/"R" handshake settles `linkMaster` first; on a modem
// line the terminal has settled it already. Then the class and name exchange gives `other`.
// A handshake in which both machines took player 1 starts again after a pause, up to
// TieAttempts times.
// Done: the game starts. Left: Esc during the handshake. Lost: a wait gave up (a Lost event).
// Refused: the other side sent a class that does not exist, or the tie kept coming back (a
// Refused event says which).
LinkOutcome SerialStart(bool handshake, bool& linkMaster, const SerialPlayer& own, SerialPlayer& other,
                        const LinkListener& report);
