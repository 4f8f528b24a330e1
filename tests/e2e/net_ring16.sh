#!/usr/bin/env bash
# Sixteen stations on one machine: the sixteenth joiner closes the roster without a key, and
# all sixteen fight the "EVIL AI" forces to the same end: one shared hash, one shared trace,
# each told it was defeated. (A short battle: the stations share the machine with others.)
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

net_battle 16 44030
net_battle_wait 16 || { for k in $(seq 1 16); do show_instance p$k; done; exit 1; }
net_battle_check 16
echo ok
