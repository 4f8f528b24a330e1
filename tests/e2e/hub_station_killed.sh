#!/usr/bin/env bash
# Three stations over a hosting station's hub; player 3's is killed mid-battle. The hub gives
# it up at a frame of its choosing: players 1 and 2 play on, are told that player 3 left the
# game at the same frame, and compute the same battle to its end.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45040

{
    net_menu 1
    net_evil_ai
    net_engage
    echo "wait 500"
    echo "press SPACE"
    net_commence 16
    net_fly_and_fire 100 RIGHT
    echo "wait 900"
    echo "press ESC"
    net_leave 400
} > p1.txt
{
    net_menu 1
    net_engage
    echo "wait 500"
    net_commence 16
    net_fly_and_fire 60 LEFT
    echo "wait 400"
    echo "press ESC"
    net_leave 3000
} > p2.txt
{
    net_menu 1
    net_engage
    echo "wait 500"
    net_commence 16
    echo "wait 6000"
} > p3.txt
start_instance p1 p1.txt --net host:$port
sleep 1
start_instance p2 p2.txt --net join:127.0.0.1:$port
sleep 0.3
start_instance p3 p3.txt --net join:127.0.0.1:$port
for _ in $(seq 1 120); do
    [ -s p3/t.trace ] && [ "$(wc -l < p3/t.trace)" -gt 0 ] && break
    sleep 0.5
done
sleep 3
kill -KILL "$(cat p3/pid)"
net_battle_wait 2 || { show_instance p1; show_instance p2; exit 1; }

for k in 1 2; do
    grep -q "drellvane: network: player 3 left the game at frame" p$k/err.txt || { show_instance p$k; echo "p$k: player 3 never left"; exit 1; }
    [ "$(announcements p$k)" = "You were defeated!!!" ] || { show_instance p$k; echo "p$k: $(announcements p$k)"; exit 1; }
done
[ "$(grep 'player 3 left' p1/err.txt)" = "$(grep 'player 3 left' p2/err.txt)" ] || { echo "player 3 left at different frames"; exit 1; }
[ -n "$(hashes p1)" ] && [ "$(hashes p1)" = "$(hashes p2)" ] || { echo "p1 and p2 computed different battles"; exit 1; }
cmp <(shared_trace p1/t.trace) <(shared_trace p2/t.trace) || { echo "the traces differ"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p1/out.txt || { show_instance p1; echo "p1 did not end"; exit 1; }
echo ok
