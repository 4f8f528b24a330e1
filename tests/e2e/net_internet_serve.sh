#!/usr/bin/env bash
# A headless hub (--serve) on a public machine, in the namespaces' "internet", and three
# players behind three home routers (NAT, no port mapped or forwarded: they only call out),
# 60, 100 and 140 ms round trip from it with 10 ms jitter and 1 % loss each way. The first to
# join is player 1: it picks EVIL AI and closes the roster with Space; they fight a whole
# battle (flying and firing, players 3 and 2 leaving, player 1 last) with one shared hash
# and one trace, at the full 60 frames a second, the hub's input delay on its standard
# error. The hub sees the routers' addresses only: every home has the same private one.
# SKIP without the internet mode or network namespaces.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"
source "$DRELL_SOURCE/tests/e2e/internetgame.bash"
inet_need_net
port=34472

inet_world
inet_player 1 router 60 10 1
inet_player 2 router 100 10 1
inet_player 3 router 140 10 1
inet_wait_carrier

rm -rf hub
mkdir hub
cp -r "$DRELL_DATA"/. hub/
(cd hub && exec ip netns exec "$INET_NET" "$DRELLVANE" --serve "$port" > out.txt 2> err.txt) &
echo $! > hub/pid
# Stopped with the lab, not with the stations: it outlives their game.
INET_PIDS+=($!)
# Until it has its port.
for _ in $(seq 1 100); do
    ip netns exec "$INET_NET" ss -Hlun "sport = :$port" | grep -q . && break
    kill -0 "$(cat hub/pid)" 2> /dev/null || break
    sleep 0.1
done
ip netns exec "$INET_NET" ss -Hlun "sport = :$port" | grep -q . || { show_instance hub; echo "the hub does not listen"; exit 1; }

NET_AI=evil NET_FLIGHTS=20 inet_battle_scripts 3
for k in 1 2 3; do
    INSTANCE_NS=${INET_NS[$k]} start_instance "p$k" "p$k.txt" --net "join:$INET_SERVER:$port"
    # In this order: the first to join is player 1.
    sleep 1
done
until [ -s p1/t.trace ] || [ -e p1/rc ] || ! kill -0 "$(cat p1/pid)" 2> /dev/null; do sleep 0.1; done
BEGAN=$(date +%s.%N)
NET_WAIT=200 net_battle_wait 3 || { for k in 1 2 3; do show_instance "p$k"; done; show_instance hub; exit 1; }
# D: the largest round trip and its jitter, 140 + 2 x 10 ms, over a frame of 1/70 s, and one.
INET_FRAMES=1000 inet_battle_checked 3 8 25 || { show_instance hub; exit 1; }
[ -n "$(inet_delays hub)" ] || { show_instance hub; echo "the hub wrote no input delay"; exit 1; }
kill -0 "$(cat hub/pid)" 2> /dev/null || { show_instance hub; echo "the hub did not outlive the game"; exit 1; }
echo "hub: input delays $(inet_delays hub | paste -sd,)"
echo ok
