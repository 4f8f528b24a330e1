#!/usr/bin/env bash
# Four stations, a machine each, on a segment that loses 1 % and then 5 % of the game's
# datagrams at random, going into and out of every station: the stations ask for what they
# missed and play through about 3,000 frames with one shared hash and one trace, never
# "LINK LOST"; the three that leave early watch to the end in step.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/netloss.bash"

loss_segment 4
for percent in 1 5; do
    mkdir "loss$percent"
    cd "loss$percent"
    for ns in "${LOSS_STATIONS[@]}"; do ip netns exec "$ns" nft delete table inet drloss 2>/dev/null || true; done
    loss_drop "$percent" $((44230 + percent))
    NET_HOLD=2700 net_battle 4 $((44230 + percent))
    net_battle_wait 4 || { for k in 1 2 3 4; do show_instance p$k; done; exit 1; }
    net_battle_check 4
    ! grep -l "LINK LOST" p*/out.txt p*/err.txt || { echo "$percent %: LINK LOST"; exit 1; }
    frames=$(wc -l < p1/t.trace) # a line a frame
    dropped=$(loss_dropped)
    echo "$percent %: $frames frames, $dropped datagrams dropped"
    [ "$frames" -ge 2500 ] || { echo "$percent %: the battle was too short"; exit 1; }
    [ "$dropped" -gt 0 ] || { echo "$percent %: nothing was dropped"; exit 1; }
    cd ..
done
echo ok
