#!/usr/bin/env bash
# Once the join is over, a stranger on the segment sends well-formed messages from an address
# of its own, ten a second, with random tokens and values. No station takes them for a
# player's: all three fight one battle, with one shared hash and one trace.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44072

python3 "$DRELL_SOURCE/tests/e2e/stranger.py" $socket values > stranger.out 2>&1 &
stranger=$!
trap 'kill $stranger 2> /dev/null || true; stop_instances' EXIT

net_battle 3 $socket
net_battle_wait 3 || { for k in 1 2 3; do show_instance p$k; done; exit 1; }
kill "$stranger" 2>/dev/null || true
[ "$(grep -c '^sent' stranger.out)" -ge 50 ] || { cat stranger.out; echo "the stranger sent too little"; exit 1; }
net_battle_check 3
echo ok
