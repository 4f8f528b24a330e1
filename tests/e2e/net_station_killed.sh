#!/usr/bin/env bash
# Three stations; one is killed mid-battle. The other two end the battle with "LINK LOST"
# within the link time-out, are back at the network menu, and its keys still work there:
# CHANGE SOCKET takes a new number and a game of one on it ends normally.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44040
timeout_s=4

gather=420
{
    net_menu $socket
    net_evil_ai
    net_engage
    echo "wait $gather"
    echo "press SPACE"
    net_commence 16
    net_fly_and_fire 100 RIGHT
    # LINK LOST comes after the time-out; then the menu: a new socket and a game of one.
    echo "wait $((70 * timeout_s + 900))"
    printf 'mouse 110 154\nclick\nwait 30\ntype 44041\\r\nwait 60\n'
    net_engage
    printf 'wait 200\npress SPACE\n'
    net_commence 8
    printf 'wait 60\npress ESC\n'
    net_leave 400
} > p1.txt
for k in 2 3; do
    {
        net_menu $socket
        net_engage
        echo "wait $gather"
        net_commence 16
        echo "wait $((70 * timeout_s + 1900))"
        net_leave 10
    } > p$k.txt
done
station p1 p1.txt --link-timeout $timeout_s
sleep 1
station p2 p2.txt --link-timeout $timeout_s
station p3 p3.txt --link-timeout $timeout_s
# The game itself, under the time limit that started it.
victim=$(pgrep -P "${STATIONS[2]}")
# Until the battle runs on every station, then one of them goes.
for i in $(seq 1 120); do
    [ -s p3.trace ] && [ "$(wc -l < p3.trace)" -gt 0 ] && break
    sleep 0.5
done
sleep 3
kill -KILL "$victim"
wait_stations || true

for k in 1 2; do
    grep -q "drellvane: network battle: LINK LOST" p$k.err || { show_station p$k; echo "p$k: no LINK LOST"; exit 1; }
    grep -q "link lost: the network ring silent for $timeout_s s" p$k.err || { show_station p$k; echo "p$k: not the ring's time-out"; exit 1; }
done
grep -q "Enter new socket number:44041" p1.out || { show_station p1; echo "p1: the menu did not take a socket"; exit 1; }
[ "$(grep -c 'You are player number 1' p1.out)" = 2 ] || { show_station p1; echo "p1: no second game"; exit 1; }
[ "$(hashes p1 | wc -l)" = 2 ] || { show_station p1; echo "p1: not two battles"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p1.out || { show_station p1; echo "p1 did not end"; exit 1; }
echo ok
