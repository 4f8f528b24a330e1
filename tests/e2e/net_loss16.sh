#!/usr/bin/env bash
# Sixteen stations, a machine each, on a segment that loses 1 % of the game's datagrams at
# random, going into and out of every station: the stations ask for what they missed and play
# a battle of at least 3000 frames (the players fly and fire for two minutes and a half, player
# 1 all the time, the others leaving one by one to watch) with one shared hash and one trace,
# never "LINK LOST". About three minutes and a half.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 16
LOSS_SECONDS=${LOSS_SECONDS:-150} loss_battles 16 ${LOSS_PERCENTS:-1}
echo ok
