#!/usr/bin/env bash
# Two machines with emulated modems, in real time. The first game: Bob dials Alice's listen
# port from the modem terminal (ATD), Alice answers with ATA, Bob's Ctrl-G starts the game
# (Bob player 1), Alice leaves the battle with Esc. Meanwhile a third machine dials Alice and
# gets BUSY. The second game: Bob hangs up (+++ with its guard times, ATH), Alice sets S0=1
# and her modem answers Bob's next call by itself; Bob leaves, Alice wins. Both traces and
# the shared state hashes of both recordings must agree.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b c; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }
port=$(free_port)
dial="ATD 127.0.0.1:$port\\r"

to_terminal() { # the modem row, COM1, ENGAGE: the terminal opens on the modem
    modem_row
    com1_button
    engage_button 1
}
{
    first_run_to_menu
    to_terminal
    echo "wait 650"
    echo 'type ATA\r'
    echo "wait 863"
    echo "shot versus1.png"
    echo "press SPACE"
    echo "down UP"
    echo "wait 100"
    echo "up UP"
    echo "wait 100"
    echo "press ESC"
    echo "wait 400"
    engage_button 1 # the terminal again, the call still up
    echo "wait 450"
    echo 'type ATS0=1\r'
    echo "wait 1000"
    echo "shot versus2.png"
    echo "press SPACE"
    echo "down RGHT"
    echo "wait 700"
    echo "up RGHT"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > alice.txt
{
    first_run_to_menu
    to_terminal
    echo "wait 400"
    echo "type $dial"
    echo "wait 500"
    echo 'type \a'
    echo "wait 600"
    echo "shot versus1.png"
    echo "press SPACE"
    echo "down LEFT"
    echo "wait 200"
    echo "up LEFT"
    echo "wait 400"
    engage_button 1
    echo "wait 200"
    echo "type +++"
    echo "wait 150"
    echo 'type ATH\r'
    echo "wait 400"
    echo "type $dial"
    echo "wait 200"
    echo 'type \a'
    echo "wait 600"
    echo "shot versus2.png"
    echo "press SPACE"
    echo "down UP"
    echo "wait 200"
    echo "up UP"
    echo "press ESC"
    echo "wait 500"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > bob.txt
{
    first_run_to_menu
    to_terminal
    echo "wait 1000"
    echo "type $dial"
    echo "wait 300"
    echo "press ESC"
    echo "wait 100"
    echo "press ESC"
    echo "wait 100"
    echo "press ESC"
    echo "wait 60"
} > carol.txt

start_instance a alice.txt --com1 "modem listenport:$port"
start_instance b bob.txt --com1 modem
start_instance c carol.txt --com1 modem
wait_instance a 150 || fail "alice hung"
wait_instance b 30 || fail "bob hung"
wait_instance c 30 || fail "carol hung"
r=$(ended_well a b c) || fail "$r"
# The terminal's screen is mirrored on standard output.
tr -d '\r' < a/out.txt > a/screen.txt
tr -d '\r' < b/out.txt > b/screen.txt
tr -d '\r' < c/out.txt > c/screen.txt
grep -qx "DRELLVANE MODEM TERMINAL" a/screen.txt || fail "no terminal"
[ "$(grep -cx RING a/screen.txt)" -ge 2 ] || fail "alice's modem did not ring for both calls"
[ "$(grep -cx "CONNECT 9600" a/screen.txt)" = 2 ] || fail "alice did not connect twice"
[ "$(grep -cx "CONNECT 9600" b/screen.txt)" = 2 ] || fail "bob did not connect twice"
[ "$(grep -cx "Starting Game..." a/screen.txt)" = 2 ] || fail "alice did not answer the start twice"
[ "$(grep -cx "Starting game..." b/screen.txt)" = 2 ] || fail "bob did not start twice"
grep -qx "NO CARRIER" a/screen.txt || fail "alice did not hear the hang-up"
grep -qx "BUSY" c/screen.txt || fail "the third caller did not get BUSY"
grep -q "CONNECT" c/screen.txt && fail "the third caller got through"

r=$(same_battles a b) || fail "$r"
(cd a && split_battles t.trace)
test -f a/battle2.trace -a ! -f a/battle3.trace || fail "not two battles"
ships() { last_frame "$1" | awk '$2 <= 2 { printf "%s", $2 }'; }
# Bob pressed Ctrl-G: he is player 1 in both games.
[ "$(ships a/battle1.trace)" = 1 ] || fail "the first battle did not end with Bob alone"
[ "$(ships a/battle2.trace)" = 2 ] || fail "the second battle did not end with Alice alone"
for d in a b; do
    [ "$("$DRELL_BUILD/tests/drell_autopilot" kills $d/t.demo 2)" = "1 0" ] || fail "$d: Bob's win was not counted"
    (cd $d && "$DRELLVANE" --timedemo t.demo > timedemo.txt 2>&1) || fail "$d: the recording does not replay"
    grep '^shared hash:' $d/timedemo.txt > $d/hash.txt || fail "$d: no shared hash"
done
cmp -s a/hash.txt b/hash.txt || fail "shared hashes differ: $(cat a/hash.txt) $(cat b/hash.txt)"
[ "$(screen textdiff a/versus2.png b/versus2.png 40 165 280 178)" -le 3 ] || fail "different score lines"
echo ok
