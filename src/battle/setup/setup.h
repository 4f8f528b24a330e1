// Battle set-up: lays out the object table and the battle state for the kind of game, shows
// the level briefing or the VERSUS screen and the loading screen, and leaves the camera and
// the clip rectangle ready for the battle loop.
#pragma once

#include <cstdint>
#include <string>

#include "battle/setup/levelfile.h"

// The network game's computer ships: 0 none, 1 from the players' homeworlds, 2 a separate
// hostile force. Set by the network menu and the join; set-up may turn 2 into 1.
extern std::uint8_t ComputerShips;

// On a cable, true on player 1's machine; in keyboard games it decides the start places.
extern bool LinkMaster;

// The name of the level file.
extern std::string LevelFileName;

// Why the last one-player set-up was refused; empty when it was not.
extern std::string LevelError;

// Sets up the battle for GameKind. Returns false when a one-player level cannot be read or
// is not playable (the reason has been shown on the screen, until a key or a few seconds),
// or when a network game's link failed during set-up (BattleLink says how): no battle may
// be run.
bool SetUpBattle();

// The parts of set-up without any screen work (used by SetUpBattle and by replays and
// tests). LayOut... return false for a refused level.
bool LayOutOnePlayerLevel(const LevelRecord& record);
void LayOutTwoPlayerKeyboard(bool linkMaster);
void LayOutSerialGame();
// False when the link was lost or refused the shared draw (BattleLink says which).
bool LayOutNetworkGame();
// The common start and end and the clean slate every battle starts from.
void CommonStart();
void CommonEnd();
void ClearBattleHistory();

// The briefing of a one-player level on BackgroundPage.
void DrawBriefing(const LevelRecord& record);
// The VERSUS screen of a two-player game on BackgroundPage; the score line when wanted.
void DrawVersusScreen(bool withScore);

// The two-player games' win counters are the Kills of slots 1 and 2.
std::string ScoreLine();
