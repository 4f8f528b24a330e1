#!/usr/bin/env bash
# Two machines on a null-modem line over loopback TCP, in real time: one waits for the other
# (--com1 "nullmodem port:P"), the other connects to it. From their two-player menus they
# play a serial game (handshake, VERSUS with the score line, a battle in which both fly, fire,
# chat and pick targets with R and T, Bob leaving with Esc so Alice wins), then a second game
# on the port still open (Alice leaving, Bob wins). Both traces must be the same line for line
# but for the controller column, the shared state hashes of both recordings equal, and both
# screens must show the same score lines and announcements.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }

# One battle from the VERSUS screen on: the key that starts it, then the flight.
alice_battle() {
    echo "press SPACE"
    echo "down UP"
    echo "wait 40"
    echo "down CTRL"
    echo "wait 20"
    echo "up CTRL"
    echo "up UP"
    echo "wait 20"
    echo "press M"
    echo "wait 6"
    battle_type "hi Bob"
    echo "press RETURN"
    echo "wait 20"
    echo "press R"
    echo "wait 10"
    echo "press T"
}
bob_battle() {
    echo "press SPACE"
    echo "down LEFT"
    echo "down UP"
    echo "down CTRL"
    echo "wait 40"
    echo "up LEFT"
    echo "up UP"
    echo "up CTRL"
    echo "press R"
    echo "wait 10"
    echo "press T"
}
{
    first_run_to_menu
    serial_row
    change_name Alice
    com1_button
    engage_button 1
    echo "wait 1080"
    echo "shot versus1.png"
    echo "wait 20"
    alice_battle          # ~180 retraces
    echo "wait 350"       # Bob leaves meanwhile
    echo "shot announce1.png"
    echo "wait 300"
    engage_button 1
    echo "wait 300"
    echo "shot versus2.png"
    echo "wait 20"
    echo "press SPACE"
    echo "down RGHT"
    echo "wait 200"
    echo "up RGHT"
    echo "press ESC"
    echo "wait 130"
    echo "shot announce2.png"
    echo "wait 300"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > alice.txt
{
    first_run_to_menu
    serial_row
    change_name Bob
    next_ship
    com1_button
    engage_button 1
    echo "wait 900"
    echo "shot versus1.png"
    echo "wait 20"
    bob_battle            # ~50 retraces
    echo "wait 150"
    echo "shot chat.png"  # Alice's message on the screen
    echo "wait 200"
    echo "press ESC"
    echo "wait 130"
    echo "shot announce1.png"
    echo "wait 390"
    engage_button 1
    echo "wait 230"
    echo "shot versus2.png"
    echo "wait 20"
    echo "press SPACE"
    echo "down UP"
    echo "wait 330"
    echo "up UP"
    echo "wait 150"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > bob.txt

port=$(free_port)
start_instance a alice.txt --com1 "nullmodem port:$port"
sleep 0.3
start_instance b bob.txt --com1 "nullmodem server:127.0.0.1 port:$port"
wait_instance a 120 || fail "alice hung"
wait_instance b 60 || fail "bob hung"
r=$(ended_well a b) || fail "$r"

# The same battles, frame for frame, on both machines.
r=$(same_battles a b) || fail "$r"
(cd a && split_battles t.trace)
test -f a/battle2.trace -a ! -f a/battle3.trace || fail "not two battles"
# Alice (player 1, the first to engage) flies class 1, Bob class 2; each machine flies its
# own slot; both ships moved and fired, and R and T changed targets.
first=$(head -2 a/t.trace | awk '{ print $2, $3 }' | tr '\n' ' ')
[ "$first" = "1 1 2 2 " ] || fail "slots and classes at the start: $first"
[ "$(head -1 a/t.trace | awk '{ print $4 }')" != "$(head -1 b/t.trace | awk '{ print $4 }')" ] ||
    fail "both machines fly slot 1"
for s in 1 2; do
    moved=$(awk -v s=$s '$2 == s { p[++n] = $5 " " $6 } END { print (p[1] != p[n]) }' a/battle1.trace)
    [ "$moved" = 1 ] || fail "slot $s did not move"
    shots=$(awk -v s=$s '$2 == s && NF > 17' a/battle1.trace | wc -l)
    [ "$shots" -gt 0 ] || fail "slot $s never fired"
    targets=$(awk -v s=$s '$2 == s { print $17 }' a/battle1.trace | sort -u | wc -l)
    [ "$targets" -gt 1 ] || fail "slot $s kept its target through R and T"
done
# Bob left the first battle (his ship died, Alice's stood), Alice the second.
ships() { last_frame "$1" | awk '$2 <= 2 { printf "%s", $2 }'; }
[ "$(ships a/battle1.trace)" = 1 ] || fail "the first battle did not end with Alice alone"
[ "$(ships a/battle2.trace)" = 2 ] || fail "the second battle did not end with Bob alone"

# The win counts at the start of each battle, as both machines recorded them.
for d in a b; do
    kills() { "$DRELL_BUILD/tests/drell_autopilot" kills $d/t.demo "$1"; }
    [ "$(kills 1)" = "0 0" ] || fail "$d: the counts did not start at 0: $(kills 1)"
    [ "$(kills 2)" = "1 0" ] || fail "$d: Alice's win was not counted: $(kills 2)"
done
# Both recordings replay to the same shared state.
for d in a b; do
    (cd $d && "$DRELLVANE" --timedemo t.demo > timedemo.txt 2>&1) || fail "$d: the recording does not replay"
    grep '^shared hash:' $d/timedemo.txt > $d/hash.txt || fail "$d: no shared hash"
done
cmp -s a/hash.txt b/hash.txt || fail "shared hashes differ: $(cat a/hash.txt) $(cat b/hash.txt)"

# The screens: the same score line on both machines, another one in the second game; the
# same announcement on both, another one after the second game; Alice's chat on Bob's.
for shot in versus1 versus2 announce1; do
    for d in a b; do test -f $d/$shot.png || fail "$d: no $shot.png"; done
done
# (A text differs from another in far more than the pixel or two a star may touch.)
same() { [ "$(screen textdiff "$1" "$2" $3)" -le 3 ]; }
score=" 40 165 280 178"
line="0 60 319 100"
same a/versus1.png b/versus1.png "$score" || fail "the machines show different scores"
same a/versus2.png b/versus2.png "$score" || fail "the machines show different second scores"
same a/versus1.png a/versus2.png "$score" && fail "the score line did not change"
[ "$(screen text a/versus1.png $score)" -gt 50 ] || fail "no score line"
same a/announce1.png b/announce1.png "$line" || fail "the machines announced differently"
[ "$(screen text a/announce1.png $line)" -gt 50 ] || fail "no announcement"
test -f a/announce2.png || fail "no second announcement"
same a/announce1.png a/announce2.png "$line" && fail "both games announced the same winner"
[ "$(screen lit b/chat.png 60 26 260 38)" -gt 60 ] || fail "Alice's message is not on Bob's screen"
echo ok
