#!/usr/bin/env bash
# Two stations; one is killed mid-battle. With nobody else to hear, the other cannot tell a
# player who left from a network gone: it ends the battle with "LINK LOST" after the link
# time-out, is back at the network menu, and its keys still work there: CHANGE SOCKET takes a
# new number and a game of one on it ends normally.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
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
for k in 2; do
    {
        net_menu $socket
        net_engage
        echo "wait $gather"
        net_commence 16
        echo "wait $((70 * timeout_s + 1900))"
        net_leave 10
    } > p$k.txt
done
start_instance p1 p1.txt --ipx $LOOPBACK_IPX --link-timeout $timeout_s
sleep 1
start_instance p2 p2.txt --ipx $LOOPBACK_IPX --link-timeout $timeout_s
# Until the battle runs on every station, then one of them goes.
for i in $(seq 1 120); do
    [ -s p2/t.trace ] && [ "$(wc -l < p2/t.trace)" -gt 0 ] && break
    sleep 0.5
done
sleep 3
kill -KILL "$(cat p2/pid)"
wait_instances 240 || true

for k in 1; do
    grep -q "drellvane: network battle: LINK LOST" p$k/err.txt || { show_instance p$k; echo "p$k: no LINK LOST"; exit 1; }
    grep -q "link lost: the network ring silent for $timeout_s s" p$k/err.txt || { show_instance p$k; echo "p$k: not the ring's time-out"; exit 1; }
done
grep -q "Enter new socket number:44041" p1/out.txt || { show_instance p1; echo "p1: the menu did not take a socket"; exit 1; }
[ "$(grep -c 'You are player number 1' p1/out.txt)" = 2 ] || { show_instance p1; echo "p1: no second game"; exit 1; }
[ "$(hashes p1 | wc -l)" = 2 ] || { show_instance p1; echo "p1: not two battles"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p1/out.txt || { show_instance p1; echo "p1 did not end"; exit 1; }
echo ok
