// Where a live frame's inputs come from, one source for each kind of game: the keyboard of
// one player, two players on one keyboard, the serial or modem link, the network ring. Each
// reads this machine's keys the same way (player 1's six keys, then the one typed key of the
// frame) and the link sources trade them through BattleLink for the other players'.
#pragma once

#include <cstdint>

#include "battle/io/frameinputs.h"

// The source of the game's kind (GameKind). A kind without one gives no inputs.
InputSource& LiveInputSource();
// Before a battle's first frame: the network ring counts its frames from here.
void StartLiveInputs();

// This station's own player's six controls as held now (player 1's keys).
std::uint8_t OwnControlBits();
// The one typed key of the frame (LastKey); any further waiting keystrokes are thrown away.
std::uint8_t TakeTypedKey();
