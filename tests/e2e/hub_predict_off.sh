#!/usr/bin/env bash
# --net-predict off: the internet mode with the input delay alone, as before prediction. Two
# stations fly; they agree on trace and hash, say the hub's delay, simulate no frame again,
# and player 1's own ship answers a turn key only once the delay has passed.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45034

HUB_FLIGHTS=8 hub_battle 2 host:$port join:127.0.0.1:$port --net-predict off
hub_battle_done 2
for k in 1 2; do
    d=$(hub_delays p$k | head -1)
    [ -n "$d" ] && [ "$d" -ge 1 ] || { show_instance p$k; echo "p$k: no input delay of the hub's: $d"; exit 1; }
    [ -z "$(hub_resimulated p$k)" ] || { show_instance p$k; echo "p$k predicted"; exit 1; }
done
[ "$(hub_key_latency p1)" -ge "$(hub_delays p1 | head -1)" ] ||
    { show_instance p1; echo "p1: own ship answered before the delay: $(hub_key_latency p1)"; exit 1; }
echo ok
