#!/usr/bin/env bash
# Scripted gamepads, headless: the pad steers the main menu's pointer into ONE PLAYER GAME and
# ENGAGE, starts the briefing with start, flies level 1 to a win (the planned flight of
# tests/e2e/campaign/level1.keys, thrust on the stick, turns on the D-pad, fire on a), abandons
# level 2 with start and leaves both menus with b. The same run with the keyboard keys the pad
# stands for gives the same trace, frame for frame. The hits and the end of the ship reach the
# pad as rumble, and --no-rumble stops it without changing the battles. Then two pads in the
# two-player keyboard game each fly their own ship, as the two players' keys would; and pads
# and keyboard holding the same keys, one pad pulled out, fly as the keyboard alone does.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
keys=$DRELL_SOURCE/tests/e2e/campaign

play() { # RUN [OPTION...]: plays RUN.txt into RUN.trace, RUN.out and RUN.err
    local run=$1
    shift
    "$DRELLVANE" --headless "$@" --input $run.txt --trace "$PWD/$run.trace" > $run.out 2> $run.err ||
        { cat $run.err; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $run.out || { echo "$run: no farewell"; cat $run.err; exit 1; }
}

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

play kb
play pad
cmp kb.trace pad.trace || { echo "the pad's battles differ from the keyboard's"; exit 1; }
split_battles pad.trace
test -f battle2.trace -a ! -f battle3.trace || { echo "not two battles"; exit 1; }
# Level 1 won: the player's ship there and no hostile ship in its last frame.
last_frame battle1.trace | awk '$2 == 1 { me = 1 } $2 >= 2 && $2 <= 16 && $4 == 2 { foe = 1 }
    END { exit !(me && !foe) }' || { echo "the pad did not win level 1"; exit 1; }
# Level 2 abandoned: the player's ship is gone.
last_frame battle2.trace | awk '$2 == 1 { there = 1 } END { exit there }' || { echo "start did not abandon level 2"; exit 1; }
# Rumble: short pulses for the hits taken in level 1, one long one for the end in level 2.
grep -q "^drellvane: pad 1 rumble 16384 40960 for 150 ms$" pad.err || { echo "no rumble for a hit"; cat pad.err; exit 1; }
[ "$(grep -c "^drellvane: pad 1 rumble 65535 49152 for 800 ms$" pad.err)" = 1 ] ||
    { echo "not one rumble for the ship's end"; cat pad.err; exit 1; }
cp pad.txt quiet.txt
play quiet --no-rumble
cmp pad.trace quiet.trace || { echo "--no-rumble changed the battles"; exit 1; }
if grep rumble quiet.err; then echo "--no-rumble: the pad still rumbled"; exit 1; fi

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
# Out of the two-player battle (Esc, in the keyboard runs) and out of both menus.
leave() {
    cat <<'S'
wait 300
press ESC
wait 60
press ESC
wait 60
S
}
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
S
leave >> kb2.txt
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
play kb2
play pad2
cmp kb2.trace pad2.trace || { echo "the two pads' battle differs from the two players' keys"; exit 1; }
# Each ship did its own player's moves by frame 60: slot 1 turned anticlockwise (its heading
# grew) and slot 2 clockwise, both moved off, and only slot 2 has shots in flight.
awk '$1 == 1 && $2 == 1 { f1 = $7 } $1 == 1 && $2 == 2 { f2 = $7 }
     $1 == 60 && $2 == 1 { t = ($7 - f1 + 360) % 360; ok1 = t > 0 && t < 180 && $8 > 0 && NF == 17 }
     $1 == 60 && $2 == 2 { t = (f2 - $7 + 360) % 360; ok2 = t > 0 && t < 180 && $8 > 0 && NF > 17 }
     END { exit !(ok1 && ok2) }' pad2.trace || { echo "the pads did not each fly their own ship"; exit 1; }
# Esc ends both ships: each pad gets its own ship's long rumble.
for p in 1 2; do
    grep -q "^drellvane: pad $p rumble 65535 49152 for 800 ms$" pad2.err || { echo "pad $p: no rumble for its ship's end"; exit 1; }
done

# ---- Keyboard and pads on the same keys ----------------------------------------------------
# The keyboard alone: player 1 thrusts for 90 frames, player 2 fires for 70.
cp start2.txt kb3.txt
cat >> kb3.txt <<'S'
down UP
down SHFT(L)
wait 70
up SHFT(L)
wait 20
up UP
wait 10
press ESC
S
leave >> kb3.txt
# The same with pads on those keys: pad 1 presses and lets go of the thrust key the keyboard
# holds, the keyboard presses and lets go of the fire key pad 2 holds, and pad 2 is pulled out
# at frame 70 with its fire button down. Neither letting go lifts a key another still holds,
# and the pulled-out pad lets go of its own.
cp start2.txt mix3.txt
cat >> mix3.txt <<'S'
down UP
pad 2 a down
wait 20
pad 1 dpup down
wait 20
pad 1 dpup up
down SHFT(L)
wait 10
up SHFT(L)
wait 20
pad 2 unplug
wait 20
up UP
wait 10
press ESC
S
leave >> mix3.txt
play kb3
play mix3
# The keyboard run did thrust and fire up to the end of its keys (a frame is two retraces, the
# keys go down in frame 15), so the comparison shows both.
awk '$1 == 49 && $2 == 2 && NF > 17 { shot = 1 } $1 == 59 && $2 == 1 && $8 > 0 { moving = 1 }
     END { exit !(shot && moving) }' kb3.trace || { echo "the keyboard run neither fired nor thrust"; exit 1; }
cmp kb3.trace mix3.trace || { echo "pads and keyboard on one key did not fly as the keyboard alone"; exit 1; }
echo ok
