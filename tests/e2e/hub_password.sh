#!/usr/bin/env bash
# A hub that asks for a word (--serve with --net-password): a station that proves the word
# joins, one with another word is refused with a clear line, one with none is told to give
# one; both are back at the menu and end normally, and the game goes on with the two that
# know the word.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45030

hub_serve hub $port --net-password drellword
{
    net_menu 1
    net_engage
    echo "wait 700"
    echo "press SPACE"
    net_commence
    printf 'wait 120\npress ESC\n'
    net_leave 600
} > p1.txt
{
    net_menu 1
    net_engage
    echo "wait 400"
    net_commence
    printf 'wait 60\npress ESC\n'
    net_leave 600
} > p4.txt
# The refused: back at the menu, they leave it.
for k in 2 3; do
    {
        net_menu 1
        net_engage
        echo "wait 300"
        net_leave 10
    } > p$k.txt
done
start_instance p1 p1.txt --net join:127.0.0.1:$port --net-password drellword
sleep 1.5
start_instance p2 p2.txt --net join:127.0.0.1:$port --net-password otherword
start_instance p3 p3.txt --net join:127.0.0.1:$port
sleep 1
start_instance p4 p4.txt --net join:127.0.0.1:$port --net-password drellword
for k in 1 2 3 4; do
    wait_instance p$k 240 || { show_instance p$k; show_instance hub; exit 1; }
done
stop_instances

grep -q "^Wrong password" p2/out.txt || { show_instance p2; echo "p2: not refused for its word"; exit 1; }
grep -q "asks for a password" p3/out.txt || { show_instance p3; echo "p3: not told to give a word"; exit 1; }
for k in 2 3; do
    ! grep -q "You are player number" p$k/out.txt || { show_instance p$k; echo "p$k joined"; exit 1; }
    [ -z "$(hashes p$k)" ] || { echo "p$k played"; exit 1; }
done
for k in 1 2 3 4; do
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p$k/out.txt || { show_instance p$k; echo "p$k did not end"; exit 1; }
done
grep -q "^Number of players = 2$" p1/out.txt || { show_instance p1; echo "p1: not two players"; exit 1; }
grep -q "Successful, You are player number 2" p4/out.txt || { show_instance p4; echo "p4 did not join"; exit 1; }
[ -n "$(hashes p1)" ] && [ "$(hashes p1)" = "$(hashes p4)" ] || { echo "p1 and p4 computed different battles"; exit 1; }
echo ok
