#!/usr/bin/env bash
# Four stations, a machine each, on a segment that loses 1 % and then 5 % of the game's
# datagrams at random, going into and out of every station: the stations ask for what they
# missed and play a battle of at least 3000 frames (the players fly and fire for 100 s, player
# 1 all the time, the others leaving one by one to watch) with one shared hash and one trace,
# never "LINK LOST". About two minutes and a half a battle.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 4
LOSS_SECONDS=${LOSS_SECONDS:-100} loss_battles 4 ${LOSS_PERCENTS:-1 5}
echo ok
