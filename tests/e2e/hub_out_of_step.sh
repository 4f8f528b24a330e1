#!/usr/bin/env bash
# Three stations on a hosting station's hub; the test hook moves the ship of one joiner by a
# pixel after frame 200. The hashes go through the hub: at the checkpoint after it (frame 210)
# every station finds the difference, stops its battle with "OUT OF STEP AT FRAME 210" soon
# after without taking anyone for gone, and writes outofstep-210.dem.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
frames() { awk '$1 != f { f = $1; n++ } END { print n + 0 }' "$1"; }

port=45070 perturb=200 apart=210
for k in 1 2 3; do
    {
        net_menu 1
        [ "$k" = 1 ] && net_evil_ai
        net_engage
        echo "wait 500"
        [ "$k" = 1 ] && echo "press SPACE"
        net_commence 16
        net_fly_and_fire 100 RIGHT
        net_leave 1500
    } > "p$k.txt"
done
start_instance p1 p1.txt --net host:$port --link-timeout 30
sleep 1
DRELLVANE_PERTURB_FRAME=$perturb start_instance p2 p2.txt --net join:127.0.0.1:$port --link-timeout 30
sleep 0.3
start_instance p3 p3.txt --net join:127.0.0.1:$port --link-timeout 30
for _ in $(seq 1 480); do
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
    f=$(frames $d/t.trace)
    [ "$f" -ge $apart ] && [ "$f" -le $((apart + 10)) ] || { echo "$d stopped after $f frames"; exit 1; }
    [ -s $d/outofstep-$apart.dem ] || { show_instance $d; echo "$d wrote no replay file"; exit 1; }
done
grep -q "^drellvane: test hook: Object\[[0-9]*\].X moved at frame $perturb\$" p2/err.txt || { show_instance p2; echo "the hook did nothing"; exit 1; }
echo ok
