// The two-player games: on one keyboard, over a serial cable or over a modem line. The menu
// shows the players (or this machine's player and the line settings), ENGAGE runs one
// battle and announces the winner; the win counts are the Kills of slots 1 and 2.
#pragma once

#include <cstdint>
#include <string>

void TwoPlayerGame();
void DrawTwoPlayerMenu();
void EnterPlayerName(std::string& name);

// One frame's action of the two-player menu for button `pick`.
void TwoPlayerAct(std::int16_t pick);

// Pick damping: a wanted pick (mouse button held or Space) is taken only while the counter
// is 0, and taking one sets it to 5; a counter above 0 then drops by one, every frame. True
// when this frame's pick is taken.
bool TakeDampedPick(bool wanted, std::int32_t& damping);

// The line speed after "<" (halved while above 1200) and ">" (doubled while below 19200).
std::int32_t LowerBaudRate(std::int32_t rate);
std::int32_t RaiseBaudRate(std::int32_t rate);

// The announcement after a battle (empty when there is none) and the win it counts
// (0 none, 1 or 2 the slot), from the classes and death timers of slots 1 and 2.
std::string BattleResult(int& winner);
