#!/usr/bin/env bash
# Four stations join a headless hub (--serve) on loopback: the first to join is player 1, picks
# EVIL AI and closes the roster with Space; the others fly and fire and leave one by one, player
# 1 last. Every station plays the same battle (shared hash and trace), and the hub gathers the
# next game after it.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45020

hub_serve hub $port
hub_battle 4 join:127.0.0.1:$port join:127.0.0.1:$port
hub_battle_done 4
for k in 1 2 3 4; do
    [ -n "$(hub_delays p$k)" ] || { show_instance p$k; echo "p$k: no input delay written"; exit 1; }
done
echo "rates: $(for k in 1 2 3 4; do hub_rates p$k; done | tr '\n' ' ')"
echo ok
