#!/usr/bin/env bash
# Three stations; the third (Cyd) is stopped for a second and a bit in the middle of the
# battle (not long enough for the others to give it up). The other two show who they wait for
# and the count-down to the link time-out while it is stopped, take the line away when play
# resumes, and the battle goes on to its end on every station with the same shared hash.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44150
gather=420
# The network menu's CHANGE NAME.
net_name() { printf 'mouse 110 134\nclick\nwait 40\ntype %s\npress RETURN\nwait 80\n' "$1"; }

{
    net_menu $socket
    net_name Ann
    net_evil_ai
    net_engage
    echo "wait $gather"
    echo "press SPACE"
    net_commence 16
    net_fly_and_fire 100 RIGHT
    echo "wait 900"
    echo "press ESC"
    net_leave 400
} > p1.txt
k=2
for name in Bea Cyd; do
    {
        net_menu $socket
        net_name $name
        net_engage
        echo "wait $gather"
        net_commence 16
        echo "wait $((1200 - 200 * k))"
        echo "press ESC"
        net_leave 6000
    } > p$k.txt
    k=$((k + 1))
done
start_instance p1 p1.txt --ipx $LOOPBACK_IPX
sleep 1
start_instance p2 p2.txt --ipx $LOOPBACK_IPX
start_instance p3 p3.txt --ipx $LOOPBACK_IPX
for i in $(seq 1 120); do
    [ -s p3/t.trace ] && break
    sleep 0.5
done
sleep 2
kill -STOP "$(cat p3/pid)"
sleep 1.25
kill -CONT "$(cat p3/pid)"
net_battle_wait 3 || { show_instance p1; echo "p1 did not end well"; exit 1; }

ref=$(hashes p1)
for k in 1 2 3; do
    [ -n "$ref" ] && [ "$(hashes p$k)" = "$ref" ] || { show_instance p$k; echo "p$k computed another battle"; exit 1; }
done
for k in 1 2; do
    waits=$(sed -n 's/^drellvane: battle wait: //p' p$k/err.txt)
    # Counted down from the time-out (15 s) while Cyd was stopped.
    grep -Eq '^Waiting for Cyd\.\.\. 1[2-5] s, Esc leaves$' <<< "$waits" ||
        { show_instance p$k; echo "p$k: no waiting line for Cyd: $waits"; exit 1; }
    grep -Eq '^Waiting for Cyd\.\.\. 14 s, Esc leaves$' <<< "$waits" ||
        { echo "p$k: the count did not go down: $waits"; exit 1; }
    [ "$(tail -1 <<< "$waits")" = resumed ] || { echo "p$k: the line stayed: $waits"; exit 1; }
done
# Nobody waits for himself.
! grep -q 'battle wait: Waiting for Cyd' p3/err.txt || { echo "p3 waited for itself"; exit 1; }
echo ok
