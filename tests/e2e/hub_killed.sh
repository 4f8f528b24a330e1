#!/usr/bin/env bash
# Two stations on a headless hub whose process is killed mid-battle: both end the battle with
# "LINK LOST" within the link time-out, go back to the network menu and end normally.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45050
timeout_s=4

hub_serve hub $port
for k in 1 2; do
    {
        net_menu 1
        [ $k = 1 ] && net_evil_ai
        net_engage
        echo "wait 500"
        [ $k = 1 ] && echo "press SPACE"
        net_commence 16
        net_fly_and_fire 100 RIGHT
        echo "wait $((70 * timeout_s + 1200))"
        net_leave 10
    } > p$k.txt
done
start_instance p1 p1.txt --net join:127.0.0.1:$port --link-timeout $timeout_s
sleep 1
start_instance p2 p2.txt --net join:127.0.0.1:$port --link-timeout $timeout_s
for _ in $(seq 1 120); do
    [ -s p2/t.trace ] && [ "$(wc -l < p2/t.trace)" -gt 0 ] && break
    sleep 0.5
done
sleep 3
kill -KILL "$(cat hub/pid)"
killed=$SECONDS
for _ in $(seq 1 $((timeout_s * 4 + 20))); do
    grep -q "drellvane: network battle:" p1/err.txt && grep -q "drellvane: network battle:" p2/err.txt && break
    sleep 0.5
done
lost_after=$((SECONDS - killed))
wait_instances 120 || true

for k in 1 2; do
    grep -q "drellvane: network battle: LINK LOST" p$k/err.txt || { show_instance p$k; echo "p$k: no LINK LOST"; exit 1; }
    grep -q "link lost: the hub" p$k/err.txt || { show_instance p$k; echo "p$k: not the hub lost"; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p$k/out.txt || { show_instance p$k; echo "p$k did not end"; exit 1; }
done
[ $lost_after -le $((timeout_s + 4)) ] || { echo "LINK LOST only after $lost_after s"; exit 1; }
echo "LINK LOST after $lost_after s"
echo ok
