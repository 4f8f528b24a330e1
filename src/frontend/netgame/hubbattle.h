// A network battle over the internet mode's hub: each frame this station sends its inputs for
// the frame the delay ahead and takes the frame's set of every station's inputs from the hub,
// applied in slot order as the ring's would be. The hub's draw decides the hostile force's
// homeworld, stations given up leave through the sets, the state hashes go through the hub,
// a late set shows the waiting line and a lost hub ends the battle with "LINK LOST".
#pragma once

#include "link/hub/station.h"

// Plugs the hub into the battle (BattleLink) for a battle of `players` stations; `station`
// has joined and lives until UnplugHub.
void PlugHubIntoBattle(hub::Station& station, int players);
// After the set-up: this station is ready; true when frame 1 starts. False when the hub was
// lost (BattleLink.Lost) or the player left with Esc (BattleLink.Left).
bool HubBattleStarts();
// After the battle: a station that left (or stopped out of step) leaves the hub at once, one
// whose battle ended sends its last inputs again; with --trace, the frames played and their
// rate on standard error.
void HubBattleEnds();
void UnplugHub();
