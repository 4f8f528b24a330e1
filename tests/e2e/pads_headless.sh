#!/usr/bin/env bash
# Scripted gamepads, headless: the pad steers the main menu's pointer into ONE PLAYER GAME and
# ENGAGE, starts the briefing with start, flies level 1 to a win (the planned flight of
# tests/e2e/campaign/level1.keys, thrust on the stick, turns on the D-pad, fire on a), abandons
# level 2 with start and leaves both menus with b. The same run with the keyboard keys the pad
# stands for gives the same trace, frame for frame. Then two pads in the two-player keyboard
# game each fly their own ship, as the two players' keys would.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
keys=$DRELL_SOURCE/tests/e2e/campaign

# One input script written twice: `kb` lines for the keyboard run, `pad` lines for the pad run.
# Each action is one line in both, at the same retrace.
both() { # KEYBOARD-LINE PAD-LINE
    echo "$1" >> kb.txt
    echo "$2" >> pad.txt
}
hold() { # KEY PAD-CONTROL FRAMES: held for that many retraces
    both "down $1" "$2 down"
    both "wait $3" "wait $3"
    both "up $1" "$2 up"
}
tap() { # KEY PAD-BUTTON: pressed for one retrace, as `press` does
    both "press $1" "pad 1 $2 down"
    printf 'wait 1\npad 1 %s up\n' "$2" >> pad.txt
}
wait_for() { both "wait $1" "wait $1"; }

: > kb.txt
: > pad.txt
first_run_to_menu >> kb.txt
first_run_to_menu >> pad.txt
# The pointer into the top left corner (the stick on the pad), then onto ONE PLAYER GAME.
both "down LEFT" "pad 1 leftx -32768"
both "down UP" "pad 1 lefty -32768"
wait_for 120
both "up LEFT" "pad 1 leftx 0"
both "up UP" "pad 1 lefty 0"
hold RGHT "pad 1 dpright" 40
hold DOWN "pad 1 dpdown" 34
tap SPACE a
wait_for 60
# ENGAGE, 42 pixels further down; the briefing waits for any key: start.
hold DOWN "pad 1 dpdown" 14
tap SPACE a
wait_for 1500
tap RETURN start
# Level 1 as planned: thrust is the stick pushed up, the turns the D-pad, fire a.
while read -r verb key; do
    case "$verb $key" in
    "wait "*) wait_for "$key" ;;
    "down UP") both "down UP" "pad 1 lefty -32768" ;;
    "up UP") both "up UP" "pad 1 lefty 0" ;;
    "down LEFT" | "up LEFT") both "$verb LEFT" "pad 1 dpleft $verb" ;;
    "down RGHT" | "up RGHT") both "$verb RGHT" "pad 1 dpright $verb" ;;
    "down CTRL" | "up CTRL") both "$verb CTRL" "pad 1 a $verb" ;;
    *) echo "the flight has a key this test does not know: $verb $key"; exit 1 ;;
    esac
done < "$keys/level1.keys"
# Level 2's briefing, then start in the battle is Esc: the level is abandoned.
wait_for 1500
tap RETURN start
wait_for 20
tap ESC start
wait_for 600
# b is Esc in the menus: out of the one-player menu and the main menu.
tap ESC b
wait_for 60
tap ESC b
wait_for 60

for run in kb pad; do
    "$DRELLVANE" --headless --input $run.txt --trace "$PWD/$run.trace" > $run.out 2> $run.err ||
        { cat $run.err; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $run.out || { echo "$run: no farewell"; cat $run.err; exit 1; }
done
cmp kb.trace pad.trace || { echo "the pad's battles differ from the keyboard's"; exit 1; }
split_battles pad.trace
test -f battle2.trace -a ! -f battle3.trace || { echo "not two battles"; exit 1; }
# Level 1 won: the player's ship there and no hostile ship in its last frame.
last_frame battle1.trace | awk '$2 == 1 { me = 1 } $2 >= 2 && $2 <= 16 && $4 == 2 { foe = 1 }
    END { exit !(me && !foe) }' || { echo "the pad did not win level 1"; exit 1; }
# Level 2 abandoned: the player's ship is gone.
last_frame battle2.trace | awk '$2 == 1 { there = 1 } END { exit there }' || { echo "start did not abandon level 2"; exit 1; }

# ---- Two pads, two players on one keyboard -------------------------------------------------
# Player 1 (pad 1) thrusts and turns anticlockwise, player 2 (pad 2) thrusts and turns
# clockwise and fires; the keyboard run holds the same players' keys (LEFT, UP; D, W, SHFT(L)).
{
    first_run_to_menu
    echo "mouse 160 114"
    echo "click"
    echo "wait 60"
    echo "mouse 160 224"
    echo "click"
    echo "wait 1500"
    echo "press SPACE"
    # A button already held when the battle starts waits for its next press (it was Space in
    # the menu), so the buttons go down once the battle runs.
    echo "wait 30"
} > start2.txt
cp start2.txt kb2.txt
cp start2.txt pad2.txt
cat >> kb2.txt <<'S'
down UP
down LEFT
down W
down D
down SHFT(L)
wait 90
up UP
up LEFT
up W
up D
up SHFT(L)
wait 10
press ESC
wait 300
press ESC
wait 60
press ESC
wait 60
S
cat >> pad2.txt <<'S'
pad 1 dpup down
pad 1 leftx -32768
pad 2 lefty -20000
pad 2 dpright down
pad 2 a down
wait 90
pad 1 dpup up
pad 1 leftx 0
pad 2 lefty 0
pad 2 dpright up
pad 2 a up
wait 10
pad 2 start down
wait 1
pad 2 start up
wait 300
pad 1 b down
wait 1
pad 1 b up
wait 60
pad 2 b down
wait 1
pad 2 b up
wait 60
S
for run in kb2 pad2; do
    "$DRELLVANE" --headless --input $run.txt --trace "$PWD/$run.trace" > $run.out 2> $run.err ||
        { cat $run.err; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $run.out || { echo "$run: no farewell"; cat $run.err; exit 1; }
done
cmp kb2.trace pad2.trace || { echo "the two pads' battle differs from the two players' keys"; exit 1; }
# Each ship did its own player's moves by frame 60: slot 1 turned anticlockwise (its heading
# grew) and slot 2 clockwise, both moved off, and only slot 2 has shots in flight.
awk '$1 == 1 && $2 == 1 { f1 = $7 } $1 == 1 && $2 == 2 { f2 = $7 }
     $1 == 60 && $2 == 1 { t = ($7 - f1 + 360) % 360; ok1 = t > 0 && t < 180 && $8 > 0 && NF == 17 }
     $1 == 60 && $2 == 2 { t = (f2 - $7 + 360) % 360; ok2 = t > 0 && t < 180 && $8 > 0 && NF > 17 }
     END { exit !(ok1 && ok2) }' pad2.trace || { echo "the pads did not each fly their own ship"; exit 1; }
echo ok
