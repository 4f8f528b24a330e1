#!/usr/bin/env bash
# Prediction over the internet mode on loopback, four stations of a headless hub (--serve)
# flying turns, with the re-simulation check on (DRELLVANE_RESIMULATION_CHECK): every live
# frame of every station is simulated again and found the same, while the stations predict
# one another's inputs and correct their frames. All four write the same trace and shared
# hash, and the frames simulated again for corrections are reported.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45032

export DRELLVANE_RESIMULATION_CHECK=1
hub_serve hub $port
HUB_FLIGHTS=12 hub_battle 4 join:127.0.0.1:$port join:127.0.0.1:$port --net-predict on
hub_battle_done 4
total=0
for k in 1 2 3 4; do
    grep -Eq '^drellvane: re-simulation check: [1-9][0-9]{2,} frames simulated again, no difference$' p$k/err.txt ||
        { show_instance p$k; echo "p$k: no word of its frames checked"; exit 1; }
    ! grep -q 'came out different' p$k/err.txt || { show_instance p$k; echo "p$k: a frame came out different"; exit 1; }
    n=$(hub_resimulated p$k)
    [ -n "$n" ] || { show_instance p$k; echo "p$k: no word of prediction"; exit 1; }
    total=$((total + n))
done
[ "$total" -gt 0 ] || { echo "no station ever corrected a prediction"; exit 1; }
grep -h "prediction:" p?/err.txt
echo ok
