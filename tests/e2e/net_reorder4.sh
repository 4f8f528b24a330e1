#!/usr/bin/env bash
# Four stations, a machine each, on a segment whose hub doubles one frame in ten and holds
# one in ten back by 1 to 3 ms, so that later ones overtake it: doubles are dropped, the
# order each sender's packets were sent in is kept, and every station (the three that leave
# one by one and watch included) computes the same battle of at least 3000 frames. About two
# minutes and a half.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 4 forwarder
LOSS_SECONDS=${LOSS_SECONDS:-100} loss_battles 4 0
kill -TERM "$LOSS_FORWARDER"
wait "$LOSS_FORWARDER" || true
LOSS_FORWARDER=
echo "hub: $(cat forwarder.txt)"
read -r _ passed _ doubled _ held < forwarder.txt
[ "$doubled" -gt 100 ] && [ "$held" -gt 100 ] || { echo "the hub doubled or held back too little"; exit 1; }
echo ok
