#!/usr/bin/env bash
# Two stations over the internet mode across the namespaces' internet: player 1 hosts on a
# public address, every other player sits behind a home router (NAT, no port mapped) 100 ms
# round trip, 10 ms jitter and 1 % loss each way from the hub. They play a battle of at least
# 3000 frames at speed FASTEST (the players fly and fire, player 1 all the time, the others
# leaving one by one to watch): the full 60 frames a second held over the battle, one shared
# hash and one trace on every station, never "LINK LOST", and each station's input delay on
# its standard error; every station predicts the others (--net-predict on) and says how many
# frames it simulated again. SKIP without the internet mode or network namespaces.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"
source "$DRELL_SOURCE/tests/e2e/internetgame.bash"

INET_HOST_OPTIONS="--net-predict on" INET_JOIN_OPTIONS="--net-predict on" inet_hub_game 2 100 10 1
echo ok
