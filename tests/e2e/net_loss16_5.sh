#!/usr/bin/env bash
# Sixteen stations, a machine each, on a segment that loses 5 % of the game's datagrams at
# random, going into and out of every station, and one watcher (player 16, who leaves at once)
# stopped for half a second three times over, as a busy machine would hold it up: it comes
# back to a backlog of hundreds of packets with holes in it and the answers behind them all,
# and must still follow the battle. At least 3000 frames with one shared hash and one trace,
# never "LINK LOST". About four minutes.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 16
LOSS_STALLS=16 LOSS_SECONDS=${LOSS_SECONDS:-180} loss_battles 16 5
echo ok
