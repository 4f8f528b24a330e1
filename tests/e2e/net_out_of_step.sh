#!/usr/bin/env bash
# Three stations; the test hook moves the ship of one of them (a joiner) by a pixel after
# frame 200. At the checkpoint after it (frame 210) the hashes differ: every station stops
# its battle with "OUT OF STEP AT FRAME 210" soon after, none of them takes another for gone,
# and each writes outofstep-210.dem. Played back, the perturbed station's file names the
# field the hook changed, at the frame it changed it; the others' files replay their record
# without a difference.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
# Frames in a trace (its first field is the frame counter, which goes round at 360).
frames() { awk '$1 != f { f = $1; n++ } END { print n + 0 }' "$1"; }

socket=44070 perturb=200 apart=210 gather=420
for k in 1 2 3; do
    {
        net_menu "$socket"
        [ "$k" = 1 ] && net_evil_ai
        net_engage
        echo "wait $gather"
        [ "$k" = 1 ] && echo "press SPACE"
        net_commence 16
        net_fly_and_fire 100 RIGHT
        # Long past the stop: whatever keys are left go to the menus.
        net_leave 1500
    } > "p$k.txt"
done
start_instance p1 p1.txt --ipx $LOOPBACK_IPX --link-timeout 30
sleep 1
DRELLVANE_PERTURB_FRAME=$perturb start_instance p2 p2.txt --ipx $LOOPBACK_IPX --link-timeout 30
start_instance p3 p3.txt --ipx $LOOPBACK_IPX --link-timeout 30
for i in $(seq 1 480); do
    n=0
    for k in 1 2 3; do grep -q '^drellvane: network battle:' "p$k/err.txt" && n=$((n + 1)); done
    [ $n = 3 ] && break
    sleep 0.25
done
stop_instances
for k in 1 2 3; do
    d=p$k
    [ "$(announcements $d)" = "OUT OF STEP AT FRAME $apart" ] || { show_instance $d; echo "$d: $(announcements $d)"; exit 1; }
    ! grep -q "left the game\|LINK LOST\|link lost" $d/err.txt || { show_instance $d; echo "$d took a station for gone"; exit 1; }
    # Stopped within a few frames of the checkpoint.
    f=$(frames $d/t.trace)
    [ "$f" -ge $apart ] && [ "$f" -le $((apart + 10)) ] || { echo "$d stopped after $f frames"; exit 1; }
    grep -q "replay from frame 141 in .*/$d/outofstep-$apart.dem\$" $d/err.txt || { show_instance $d; echo "$d: no replay file told"; exit 1; }
    [ -s $d/outofstep-$apart.dem ] || { echo "$d wrote no replay file"; exit 1; }
done
grep -q "^drellvane: test hook: Object\[[0-9]*\].X moved at frame $perturb\$" p2/err.txt || { show_instance p2; echo "the hook did nothing"; exit 1; }
! grep -q "test hook" p1/err.txt p3/err.txt || { echo "the hook ran on another station"; exit 1; }
slot=$(sed -n 's/^drellvane: test hook: Object\[\([0-9]*\)\].X.*/\1/p' p2/err.txt)

# Played back, each file starts at the last agreed checkpoint and ends at the one apart.
# (Playback needs the settings of a first run: the sound question answered.)
printf 'type n\nwait 5\n' > first.txt
for k in 1 2 3; do
    d=p$k
    (cd $d && rm -f config.dat && timeout 120 "$DRELLVANE" --headless --input "$WORK/first.txt" --playdemo outofstep-$apart.dem --trace replay.trace > /dev/null 2> replay.err) ||
        { cat $d/replay.err; echo "$d: its replay file does not play"; exit 1; }
    grep -q "battle 1 replays frames 141 to $apart of a network battle" $d/replay.err || { cat $d/replay.err; exit 1; }
    [ "$(frames $d/replay.trace)" = $((apart - 140)) ] || { echo "$d: the replay has $(frames $d/replay.trace) frames"; exit 1; }
done
# The perturbed station's file: its recorded ship stands a pixel off the replayed one.
line=$(grep "first difference" p2/replay.err) || { cat p2/replay.err; echo "p2: no difference shown"; exit 1; }
[[ $line =~ "first difference at frame $perturb: Object[$slot].X recorded "([-0-9.e+]*)", replayed "([-0-9.e+]*)$ ]] ||
    { echo "p2: $line"; exit 1; }
awk -v a="${BASH_REMATCH[1]}" -v b="${BASH_REMATCH[2]}" 'BEGIN { exit !(a - b == 1) }' || { echo "p2: $line"; exit 1; }
# The others computed what their replay computes.
for d in p1 p3; do
    grep -q "no difference from the record in frames 141 to $apart" $d/replay.err || { cat $d/replay.err; echo "$d: its replay departs"; exit 1; }
done
echo ok
