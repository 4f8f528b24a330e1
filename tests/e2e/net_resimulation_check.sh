#!/usr/bin/env bash
# The re-simulation check in live network battles: four stations of the LAN ring fly, fire
# and one leaves early with Esc, every frame of every station simulated again from its start
# (DRELLVANE_RESIMULATION_CHECK) and found the same; the stations still agree on the battle.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

export DRELLVANE_RESIMULATION_CHECK=1
net_battle 4 44110
net_battle_wait 4 || { for k in 1 2 3 4; do show_instance p$k; done; exit 1; }
net_battle_check 4
for k in 1 2 3 4; do
  grep -Eq '^drellvane: re-simulation check: [1-9][0-9]{2,} frames simulated again, no difference$' p$k/err.txt ||
    { show_instance p$k; echo "station $k: no word of its frames checked"; exit 1; }
  ! grep -q 'came out different' p$k/err.txt || { show_instance p$k; echo "station $k: a frame came out different"; exit 1; }
done
grep -h 're-simulation check' p?/err.txt
echo ok
