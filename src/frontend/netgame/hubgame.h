// The network menu's ENGAGE over the internet mode (--net host or --net join): the hub started
// beside this station when it hosts, the join through the hub on the text screen, then the
// battle and each station's announcement, as the local network's game has them.
#pragma once

#include <cstdint>

#include "link/hub/server.h"

void PlayHubGame();

// The hub's options from the command line (--net-password, --net-delay) for a hub on `port`.
hub::HubServerOptions HubOptions(std::uint16_t port);
