#!/usr/bin/env bash
# Prediction over the internet mode on loopback, two stations: player 1 hosts and flies turns
# for a while (keys that change often), player 2 joins, leaves the battle at once and watches,
# predicting player 1's inputs and correcting its frames when they differ. Both stations
# write the same trace and shared hash, the watcher reports frames simulated again, each says
# the hub's input delay and its own of 0 frames, and player 1 sees its own ship answer a turn
# key in the very frame it reads it. Player 2's recording, played back alone, comes to the same hash.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45090

HUB_FLIGHTS=20 hub_battle 2 host:$port join:127.0.0.1:$port --net-predict on
hub_battle_done 2
for k in 1 2; do
    hub_own_delays p$k | grep -qx 0 || { show_instance p$k; echo "p$k: not its own delay 0: $(hub_own_delays p$k)"; exit 1; }
    [ -n "$(hub_delays p$k)" ] || { show_instance p$k; echo "p$k: the hub's delay not said"; exit 1; }
    [ -n "$(hub_resimulated p$k)" ] || { show_instance p$k; echo "p$k: no word of prediction"; exit 1; }
done
[ "$(hub_resimulated p2)" -gt 0 ] || { show_instance p2; echo "p2 never corrected a prediction"; exit 1; }
[ "$(hub_key_latency p1)" = 0 ] || { show_instance p1; echo "p1: own ship answered late: $(hub_key_latency p1)"; exit 1; }

# The watcher's recording alone.
timeout 120 "$DRELLVANE" --headless --timedemo p2/t.demo --trace "$PWD/play.trace" > play.out 2> play.err ||
    { cat play.out play.err; exit 1; }
[ "$(sed -n 's/^shared hash: //p' play.out)" = "$(hashes p1)" ] ||
    { cat play.out play.err; echo "the recording plays back to another battle"; exit 1; }
cmp <(shared_trace play.trace) <(shared_trace p1/t.trace) || { echo "the recording's trace differs"; exit 1; }
grep -h "prediction:\|key to own ship" p?/err.txt
echo ok
