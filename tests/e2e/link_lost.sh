#!/usr/bin/env bash
# A battle over a null-modem line whose other machine is killed in the middle: its TCP
# connection closes, and the one left shows "LINK LOST" within a second, long before the link
# time-out (and says on standard error which port hung up), and is back in its two-player
# menu. A new machine then connects to the same port and they play again: the lost battle
# counted no win.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b c; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }
timeout=3

{
    first_run_to_menu
    serial_row
    com1_button
    echo "shot menu-before.png"
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "down UP"
    # The other machine is killed a few seconds into the battle; a shot a second from here on.
    for i in $(seq 1 16); do
        echo "wait 60"
        echo "shot s$i.png"
    done
    echo "up UP"
    echo "wait 60"
    echo "shot menu-after.png"
    engage_button 1
    echo "wait 500"
    echo "press SPACE"
    echo "wait 60"
    echo "press ESC"
    echo "wait 500"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > left.txt
{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "down LEFT"
    echo "wait 100000"
    echo "up LEFT" # (the end of a script ends the run: it must not come before the kill)
} > killed.txt
{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "wait 900"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > again.txt

port=$(free_port)
start_instance a left.txt --com1 "nullmodem port:$port" --link-timeout $timeout
sleep 0.2
start_instance b killed.txt --com1 "nullmodem server:127.0.0.1 port:$port" --link-timeout $timeout
# Into the battle: a second of frames on the machine to be killed.
for ((t = 0; t < 600; t++)); do
    [ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] && break
    sleep 0.1
done
[ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] || fail "the battle did not start"
kill -9 "$(cat b/pid)"
killed=$(date +%s.%N)
wait_instance b 10 > /dev/null || true
# The line on standard error comes within a second of the kill.
for ((t = 0; t < 1000; t++)); do
    grep -q "link lost" a/err.txt && break
    sleep 0.01
done
heard=$(date +%s.%N)
grep -qx "drellvane: link lost: COM1 (nullmodem port:$port) hung up" a/err.txt ||
    fail "no link-lost line naming the port that hung up: $(cat a/err.txt)"
echo "kill to link lost: $(python3 -c "print(round($heard - $killed, 3))") s"
python3 -c "import sys; sys.exit(0 if $heard - $killed <= 1 else 1)" ||
    fail "the link was given up on after $(python3 -c "print($heard - $killed)") s"
# The other machine comes back on the same port at once. Its first battle frame then waits
# for this machine's player to leave the VERSUS screen, longer than the time-out: the line
# says all along that the program at its other end runs, so the wait goes on.
start_instance c again.txt --com1 "nullmodem server:127.0.0.1 port:$port" --link-timeout $timeout
wait_instance a 60 || fail "the machine left behind hung"
wait_instance c 30 || fail "the machine that came back hung"
[ "$(cat c/rc)" = 0 ] || fail "the machine that came back ended with $(cat c/rc)"
[ "$(cat a/rc)" = 0 ] || fail "it ended with $(cat a/rc)"
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." a/out.txt || fail "no farewell"
[ "$(grep -c "link lost" a/err.txt)" = 1 ] || fail "the loss was reported more than once"
grep -q "link lost" c/err.txt && fail "the second game lost its link"
(cd a && split_battles t.trace)
test -f a/battle2.trace -a ! -f a/battle3.trace || fail "not two battles"

# "LINK LOST" stood alone on the screen for a while: one of the shots shows a single line of
# white text near y 80 on black.
shown=0
for i in $(seq 1 16); do
    f=a/s$i.png
    [ "$(screen lit $f 0 0 319 239)" = "$(screen lit $f 0 70 319 92)" ] &&
        [ "$(screen text $f 0 70 319 92)" -gt 30 ] && shown=$((shown + 1))
done
[ $shown -ge 1 ] || fail "no shot shows the announcement alone"
# Back in the same two-player menu (the pointer aside), with no win counted.
[ "$(screen diff a/menu-before.png a/menu-after.png 0 60 319 150)" = 0 ] ||
    fail "not back in the two-player menu"
kills() { "$DRELL_BUILD/tests/drell_autopilot" kills a/t.demo "$1"; }
[ "$(kills 2)" = "0 0" ] || fail "the lost battle counted: $(kills 2)"
[ -s c/t.trace ] && cmp -s <(shared_trace c/t.trace) <(shared_trace a/battle2.trace) ||
    fail "the game after the loss was not played alike on both machines"
echo ok
