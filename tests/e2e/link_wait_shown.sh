#!/usr/bin/env bash
# A battle over a null-modem line whose other machine (Bob's) is stopped for three seconds:
# Alice's battle screen names Bob and counts down to the link time-out while he is stopped,
# the line goes when play resumes, and the battle goes on to its end alike on both machines.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }

{
    first_run_to_menu
    serial_row
    change_name Alice
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    # Bob is stopped a few seconds into the battle; a shot every half second from here on.
    for i in $(seq 1 24); do
        echo "wait 30"
        echo "shot s$i.png"
    done
    echo "wait 1200"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > alice.txt
{
    first_run_to_menu
    serial_row
    change_name Bob
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "down LEFT"
    echo "wait 1200"
    echo "up LEFT"
    echo "press ESC"
    echo "wait 700"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > bob.txt

port=$(free_port)
start_instance a alice.txt --com1 "nullmodem port:$port"
sleep 0.2
start_instance b bob.txt --com1 "nullmodem server:127.0.0.1 port:$port"
for ((t = 0; t < 600; t++)); do
    [ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] && break
    sleep 0.1
done
[ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] || fail "the battle did not start"
kill -STOP "$(cat b/pid)"
sleep 3
kill -CONT "$(cat b/pid)"
wait_instance a 120 || fail "alice hung"
wait_instance b 60 || fail "bob hung"
r=$(ended_well a b) || fail "$r"
r=$(same_battles a b) || fail "$r"

waits=$(sed -n 's/^drellvane: battle wait: //p' a/err.txt)
grep -Eq '^Waiting for Bob\.\.\. 1[2-5] s, Esc leaves$' <<< "$waits" || fail "no waiting line for Bob: $waits"
grep -Eq '^Waiting for Bob\.\.\. 1[34] s, Esc leaves$' <<< "$waits" || fail "the count did not go down: $waits"
[ "$(tail -1 <<< "$waits")" = resumed ] || fail "the line stayed: $waits"
# On the screen: the line across the middle of the battle view in some shot while Bob was
# stopped, and in none of the last ones, taken after play resumed.
band="0 94 319 105"
shown=0
for i in $(seq 1 24); do
    [ "$(screen text a/s$i.png $band)" -gt 200 ] && shown=$i
done
[ $shown -ge 1 ] || fail "no shot shows the waiting line"
for i in 22 23 24; do
    [ "$(screen text a/s$i.png $band)" -lt 60 ] || fail "shot $i still shows the line"
done
echo ok
