#!/usr/bin/env bash
# Two games of three stations on one socket of one segment at once: game A gathers and starts
# its battle; while it plays, game B's player 1 engages on the same socket, finds no game
# gathering (A's packets are another game's) and gathers its own two players. Neither game
# takes the other's packets: each ends its battle with one shared hash and one trace of its
# own, and A's stations saw nobody of B join.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44090

play() {
    mkdir -p "$1"
    cd "$1"
    net_battle 3 $socket
    net_battle_wait 3 || { for k in 1 2 3; do show_instance p$k; done; return 1; }
    net_battle_check 3
}

( play A ) > A.log 2>&1 &
first=$!
# A's player 1 closes its roster about 14 s in; B starts after that, while A plays.
sleep 17
( play B ) > B.log 2>&1 &
second=$!
# B's join ends while A's battle still goes on.
overlap=no
for i in $(seq 1 400); do
    if grep -q "Number of players = 3" B/p1/out.txt 2> /dev/null; then
        ! grep -q '^drellvane: network battle:' A/p1/err.txt && overlap=yes
        break
    fi
    sleep 0.1
done
rc=0
wait "$first" || rc=1
wait "$second" || rc=1
[ $rc = 0 ] || { echo "--- game A"; cat A.log; echo "--- game B"; cat B.log; exit 1; }
[ $overlap = yes ] || { echo "B did not gather while A played"; exit 1; }
echo ok
