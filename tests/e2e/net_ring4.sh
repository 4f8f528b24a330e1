#!/usr/bin/env bash
# Four stations on one machine fight the "EVIL AI" forces: they join, fly and fire, one leaves
# early with Esc, and every station computes the same battle and is told it was defeated.
# Every station records its battle; played back alone, player 1's gives the same shared hash.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

net_battle 4 44020
net_battle_wait 4 || { for k in 1 2 3 4; do show_instance p$k; done; exit 1; }
net_battle_check 4

mkdir replay
(cd p1 && exec timeout 120 "$DRELLVANE" --headless --playdemo "$WORK/p1/t.demo" --trace "$WORK/replay/t.trace") > replay/out.txt 2> replay/err.txt ||
    { cat replay/out.txt replay/err.txt; echo "the recording did not play"; exit 1; }
[ "$(hashes replay)" = "$(hashes p1)" ] || { cat replay/err.txt; echo "the replay computed another battle"; exit 1; }
cmp <(shared_trace p1/t.trace) <(shared_trace replay/t.trace) || { echo "the replay's trace differs"; exit 1; }
echo ok
