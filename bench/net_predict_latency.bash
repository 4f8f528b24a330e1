#!/usr/bin/env bash
# Key to own ship over the internet mode, with prediction on and off, for round trips of 0,
# 50, 100 and 200 ms: the frames from the one in which a station reads a turn key to the first
# frame it shows its own ship turning (median over the turns of a battle of about 10 s), with
# the delay D the hub chose, the frame rate and the frames simulated again. Real processes
# on this machine: a headless hub (--serve), a delay stand-in (support/udp_delay.py: half
# the round trip each way between every station and the hub), player 1 flying turns and
# player 2 watching.
#
#   bench/net_predict_latency.bash [BUILD_DIR]     (best in its own network namespace:
#   unshare -rn bash -c 'ip link set lo up; bench/net_predict_latency.bash')
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build/default}" && pwd)
export DRELL_SOURCE=$source_dir DRELL_DATA=$build/data DRELLVANE=$build/drellvane
[ -x "$DRELLVANE" ] || { echo "no program at $DRELLVANE"; exit 1; }
[ -d "$DRELL_DATA" ] || DRELL_DATA=$(sed -n 's/^DRELL_DATA_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'kill $(cat "$work"/*/pid 2> /dev/null) $relay 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export WORK=$work HOME=$work
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
relay=
port=46100
printf '%-8s %-10s %-14s %-9s %-10s %-14s\n' "RTT ms" prediction "key->ship fr" "hub D" "frames/s" "resimulated/s"
for rtt in 0 50 100 200; do
    for predict in on off; do
        port=$((port + 2))
        hub_serve hub $port > /dev/null
        python3 "$DRELL_SOURCE/bench/support/udp_delay.py" $((port + 1)) $port "$rtt" &
        relay=$!
        NET_P1_STAYS=60 HUB_FLIGHTS=8 hub_battle 2 join:127.0.0.1:$((port + 1)) join:127.0.0.1:$((port + 1)) \
            --net-predict $predict
        NET_WAIT=180 net_battle_wait 2 > /dev/null || true
        kill "$(cat hub/pid)" $relay 2> /dev/null || true
        wait 2> /dev/null || true
        latency=$(hub_key_latency p1)
        d=$(sed -n 's/^drellvane: network: input delay \([0-9]*\) frames$/\1/p' hub/err.txt | sort -n | uniq | tr '\n' '/' | sed 's,/$,,')
        rate=$(hub_rates p1)
        resim=$(sed -n 's/^drellvane: network: prediction: [0-9]* frames simulated again, \([0-9.]*\) a second.*/\1/p' p2/err.txt)
        printf '%-8s %-10s %-14s %-9s %-10s %-14s\n' "$rtt" "$predict" "${latency:-?}" "${d:-?}" "${rate:-?}" "${resim:--}"
        rm -rf hub p1 p2
    done
done
