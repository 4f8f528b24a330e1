// The network menu's ENGAGE over the internet mode (--net host or --net join): the hub started
// beside this station when it hosts, the join through the hub on the text screen, then the
// battle and each station's announcement, as the local network's game has them.
#pragma once

void PlayHubGame();
