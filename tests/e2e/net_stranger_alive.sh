#!/usr/bin/env bash
# Once the join is over, a stranger on the segment sends a keep-alive once a second from an
# address of its own. Two stations fight; one is killed mid-battle. The stranger is no sign of the dead one's life:
# the other ends the battle with "LINK LOST" after the link time-out.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44075
timeout_s=4

python3 "$DRELL_SOURCE/tests/e2e/stranger.py" $socket alive > stranger.out 2>&1 &
stranger=$!
trap 'kill $stranger 2> /dev/null || true; stop_instances' EXIT

gather=380
{
    net_menu $socket
    net_evil_ai
    net_engage
    echo "wait $gather"
    echo "press SPACE"
    net_commence 16
    net_fly_and_fire 100 RIGHT
    echo "wait 6000"
} > p1.txt
{
    net_menu $socket
    net_engage
    echo "wait $gather"
    net_commence 16
    echo "wait 6000"
} > p2.txt
start_instance p1 p1.txt --ipx $LOOPBACK_IPX --link-timeout $timeout_s
sleep 1
start_instance p2 p2.txt --ipx $LOOPBACK_IPX --link-timeout $timeout_s
for i in $(seq 1 120); do
    [ -s p2/t.trace ] && break
    sleep 0.5
done
[ -s p2/t.trace ] || { show_instance p1; show_instance p2; echo "no battle"; exit 1; }
sleep 3
kill -KILL "$(cat p2/pid)"
killed=$SECONDS
# The time-out and a few seconds more; a stranger that keeps the link alive holds it for ever.
for i in $(seq 1 $((2 * (timeout_s + 6)))); do
    grep -q "drellvane: network battle: LINK LOST" p1/err.txt && break
    sleep 0.5
done
grep -q "link lost: the network ring silent for $timeout_s s" p1/err.txt ||
    { show_instance p1; echo "p1: no LINK LOST $((SECONDS - killed)) s after the other station was killed"; exit 1; }
[ "$(grep -c '^sent' stranger.out)" -ge 10 ] || { cat stranger.out; echo "the stranger sent too little"; exit 1; }
echo ok
