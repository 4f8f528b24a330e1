#!/usr/bin/env bash
# A gamepad in the window, under a virtual X server: the machine attaches one of SDL's virtual
# game controllers (DRELLVANE_VIRTUAL_PADS) and the script's pad lines move it, so everything
# from SDL's controller events on is the path a real pad takes. In level 1 the stick thrusts,
# the D-pad turns and a fires; pulling the pad out mid-battle lets go of its keys (the ship
# slows down to a halt); plugged in again, its start button is Esc. Being hit and being
# destroyed reach the device's motors as a short and a long rumble. Then two virtual pads in
# the two-player keyboard game: SDL's first controller is player 1's, the second player 2's,
# each flying and feeling its own ship.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
start_xvfb 1280x1024
cat > s.txt <<'S'
type n
wait 700
press SPACE
wait 30
pad 1 lefty -32768
wait 600
pad 1 dpleft down
wait 20
pad 1 dpleft up
pad 1 a down
wait 30
pad 1 unplug
wait 200
pad 1 leftx 0
wait 30
pad 1 start down
wait 2
pad 1 start up
wait 200
S
set +e
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_VIRTUAL_PADS=1 timeout 120 \
  "$DRELLVANE" --warp 1 --input s.txt --scale 1 --trace "$PWD/pad.trace" > out.txt 2> err.txt
rc=$?
set -e
[ $rc -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
cat err.txt
grep -q "gamepad 1 plugged in: Drellvane test pad" err.txt || { echo "the virtual pad was not taken as a game controller"; exit 1; }
grep -q "gamepad 1 unplugged" err.txt || { echo "the unplugging was not seen"; exit 1; }
[ "$(grep -c "gamepad 1 plugged in" err.txt)" = 2 ] || { echo "the pad did not come back"; exit 1; }
# Slot 1's rows in order: heading, speed, death timer, and whether it has shots in flight.
awk '$2 == 1 { print $7, $8, $14, (NF > 17) }' pad.trace > me.txt
test -s me.txt || { echo "no battle was traced"; exit 1; }
# The stick drove the ship to speed (straight into the enemy's fire), the D-pad turned it, a fired.
awk 'NR == 1 { h = $1 } $1 != h { turned = 1 } $2 > top { top = $2 } $4 { shot = 1 }
     END { exit !(turned && top >= 20 && shot) }' me.txt || { echo "the pad did not fly the ship"; exit 1; }
# Unplugged with the stick pushed and a held: both keys went up, so in its last frame before
# start, long after, the ship had come to a halt and its shots had all burnt out.
awk '$3 == 0 { last = $0 } END { split(last, f, " "); exit !(last != "" && f[2] == 0 && f[4] == 0) }' me.txt ||
    { echo "unplugging did not let go of the thrust and fire keys"; tail -3 me.txt; exit 1; }
# start (Esc) abandoned the level: the ship died and the campaign ended.
awk '$3 > 0 { died = 1 } END { exit !died }' me.txt || { echo "start did not abandon the level"; exit 1; }
# The motors: a short pulse for the hit, a long one for the death, each stopped by SDL after
# its time (a request of 0 0).
grep -q "virtual pad 1 rumble 16384 40960" err.txt || { echo "no rumble for the hit"; exit 1; }
grep -q "virtual pad 1 rumble 65535 49152" err.txt || { echo "no rumble for the death"; exit 1; }
# Each request's length, in retraces, up to the stop that follows it: the death's is longer.
awk '/virtual pad 1 rumble/ { if ($6 == 0 && $7 == 0) { if (kind != "") len[kind] = $10 - at; kind = "" }
                               else { kind = $6; at = $10 } }
     END { exit !(len[16384] > 0 && len[65535] > len[16384]) }' err.txt ||
    { echo "the rumbles were not a short and a long pulse, each stopped"; exit 1; }

# ---- Two pads, two players ----------------------------------------------------------------
# The window keeps real time: the start-up and the intro take longer than headless, and picks
# are a's Space, whose keystroke waits in the keyboard buffer for a late frame.
{
    printf 'wait 5\ntype Y\ntype Y\ntype N\nwait 150\npress SPACE\nwait 200\npress SPACE\nwait 300\n'
    echo "mouse 160 114" # TWO PLAYER GAME (BOTH KEYBOARD), picked with the pad
    echo "wait 20"
    echo "pad 1 a down"
    echo "wait 2"
    echo "pad 1 a up"
    echo "wait 200"
    echo "mouse 160 224" # ENGAGE
    echo "wait 20"
    echo "pad 2 a down"
    echo "wait 2"
    echo "pad 2 a up"
    echo "wait 1500"
    echo "pad 1 start down" # the VERSUS screen waits for any key
    echo "wait 2"
    echo "pad 1 start up"
    echo "wait 30"
    # Player 1 thrusts and turns anticlockwise, player 2 thrusts and turns clockwise.
    echo "pad 1 lefty -32768"
    echo "pad 1 dpleft down"
    echo "pad 2 dpup down"
    echo "pad 2 leftx 32767"
    echo "wait 60"
    echo "pad 1 dpleft up"
    echo "pad 2 leftx 0"
    echo "wait 30"
    echo "press ESC"
    echo "wait 200"
    echo "quit"
} > two.txt
set +e
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_VIRTUAL_PADS=2 timeout 120 \
  "$DRELLVANE" --input two.txt --scale 1 --trace "$PWD/two.trace" > two.out 2> two.err
rc=$?
set -e
[ $rc -eq 0 ] || { echo "two pads: exit code $rc"; cat two.err; exit 1; }
grep -q "gamepad 2 plugged in" two.err || { echo "the second pad was not taken"; cat two.err; exit 1; }
test -s two.trace || { echo "the pads did not reach the battle"; exit 1; }
# Over the battle slot 1's heading grew (anticlockwise) and slot 2's fell, and both moved off.
awk '$2 == 1 && !s1 { f1 = $7; s1 = 1 } $2 == 2 && !s2 { f2 = $7; s2 = 1 }
     $2 == 1 && $14 == 0 { h1 = $7; v1 = $8 > v1 ? $8 : v1 } $2 == 2 && $14 == 0 { h2 = $7; v2 = $8 > v2 ? $8 : v2 }
     END { t1 = (h1 - f1 + 360) % 360; t2 = (f2 - h2 + 360) % 360
           exit !(s1 && s2 && t1 > 0 && t1 < 180 && t2 > 0 && t2 < 180 && v1 > 0 && v2 > 0) }' two.trace ||
    { echo "the two pads did not each fly their own ship"; exit 1; }
# Esc ended both ships: each virtual device got its own ship's long rumble.
for p in 1 2; do
    grep -q "virtual pad $p rumble 65535 49152" two.err || { echo "pad $p: no rumble for its ship's end"; cat two.err; exit 1; }
done
echo ok
