#!/usr/bin/env bash
# Three stations gather a game; one that has taken its number is killed before the roster
# closes. The other two end the join within a few seconds, say which player left, and are
# back at the network menu, from which they leave the program normally: nobody hangs.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44170

for k in 1 2 3; do
    {
        net_menu $socket
        net_engage
        # Long enough for the kill and the join's end; then out of both menus.
        echo "wait 1400"
        printf 'press ESC\nwait 90\npress ESC\nwait 60\n'
    } > p$k.txt
done
start_instance p1 p1.txt --ipx $LOOPBACK_IPX --link-timeout 30
sleep 1
start_instance p2 p2.txt --ipx $LOOPBACK_IPX --link-timeout 30
start_instance p3 p3.txt --ipx $LOOPBACK_IPX --link-timeout 30
for i in $(seq 1 120); do
    grep -q "Found Player number 3" p1/out.txt && break
    sleep 0.25
done
grep -q "Found Player number 3" p1/out.txt || { show_instance p1; echo "the players never joined"; exit 1; }
sleep 1
victim=p3
slot=$(grep -o 'Successful, You are player number [0-9]*' $victim/out.txt | tail -1 | awk '{print $NF}')
kill -KILL "$(cat $victim/pid)"
killed_at=$SECONDS
for i in $(seq 1 100); do
    grep -q "Player $slot left the game" p1/out.txt && grep -q "Player $slot left the game" p2/out.txt && break
    sleep 0.1
done
took=$((SECONDS - killed_at))
for d in p1 p2; do
    grep -q "Player $slot left the game" $d/out.txt || { show_instance $d; echo "$d: not told that player $slot left"; exit 1; }
done
[ $took -le 5 ] || { echo "the join ended $took s after the kill"; exit 1; }
wait_instance p1 60 && wait_instance p2 60 || { show_instance p1; show_instance p2; echo "a station hung"; exit 1; }
for d in p1 p2; do
    [ "$(cat $d/rc)" = 0 ] || { show_instance $d; echo "$d failed"; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $d/out.txt || { show_instance $d; echo "$d did not end"; exit 1; }
    ! grep -q "All players have joined" $d/out.txt || { show_instance $d; echo "$d: a game without player $slot"; exit 1; }
    ! grep -q "LINK LOST" $d/out.txt || { show_instance $d; echo "$d: LINK LOST"; exit 1; }
done
echo "ok: the join ended within $took s"
