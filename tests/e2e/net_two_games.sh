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

# A's battle lasts long enough for B to gather and start (player 1 stays 20 s longer).
( NET_P1_STAYS=1700 play A ) > A.log 2>&1 &
first=$!
# B starts once A's roster has closed: its player 1 probes while A plays.
for i in $(seq 1 300); do
    grep -qs "Number of players = 3" A/p1/out.txt && break
    sleep 0.1
done
( play B ) > B.log 2>&1 &
second=$!
# B's join ends while A's battle still goes on.
overlap=no
for i in $(seq 1 600); do
    if grep -qs "Number of players = 3" B/p1/out.txt; then
        grep -qs '^drellvane: network battle:' A/p1/err.txt || overlap=yes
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
