#!/usr/bin/env bash
# Four stations on one machine fight the "EVIL AI" forces: they join, fly and fire, one leaves
# early with Esc, and every station computes the same battle and is told it was defeated.
# Player 1 records its battle; played back alone the recording gives the same shared hash.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

net_battle 4 44020 --record "$WORK/p1.demo"
net_battle_wait 4 || { for k in 1 2 3 4; do show_station p$k; done; exit 1; }
net_battle_check 4

(cd p1 && exec timeout 120 "$DRELLVANE" --headless --playdemo "$WORK/p1.demo" --trace "$WORK/replay.trace") > replay.out 2> replay.err ||
    { cat replay.out replay.err; echo "the recording did not play"; exit 1; }
[ "$(hashes replay)" = "$(hashes p1)" ] || { cat replay.err; echo "the replay computed another battle"; exit 1; }
cmp <(shared_trace p1) <(shared_trace replay) || { echo "the replay's trace differs"; exit 1; }
echo ok
