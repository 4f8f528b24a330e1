#!/usr/bin/env bash
# Four stations, a machine each, on a segment that loses 1 % and then 5 % of the game's
# datagrams at random, going into and out of every station: the stations ask for what they
# missed and play the battle through (until the computer's forces have shot every player,
# about a thousand frames) with one shared hash and one trace, never "LINK LOST"; the three
# that leave early watch to the end in step.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 4
loss_battles 4 ${LOSS_PERCENTS:-1 5}
echo ok
