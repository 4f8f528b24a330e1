#!/usr/bin/env bash
# A stranger floods the hub while two real stations join it and fight: player 1 hosts on a
# public address, player 2 joins from behind a home router 60 ms round trip away, and from
# the namespaces' "internet" a sender of the test's own (flood.py) throws 1,000 connection
# attempts at the hub's port from four addresses (ENet connects good enough for ENet to
# answer, some carrying the game's hello, and plain garbage): 300 in the first 3 s after the
# hub opens, more than its table of connections holds, 300 more over the join and 400 early
# in the battle; and 2,000 junk datagrams a second all through the join and the battle (some
# made up as datagrams to the hub's peers). The real players still join, within the time their scripts
# give them, and the battle holds the game's full frame rate over 3000 frames, with one
# shared hash and one trace. SKIP without the internet mode or network namespaces.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"
source "$DRELL_SOURCE/tests/e2e/internetgame.bash"
inet_need_net
port=34474
rate=2000

inet_world
inet_player 1 public 0 0 0
inet_player 2 router 60 5 0
# The stranger has addresses enough to fill the hub's table of connections with half-made
# ones, were it let: each address may hold a share of it.
strangers=
for k in 2 3 4 5; do
    ip -n "$INET_NET" addr add "$INET_PUBLIC_NET.0.$k/16" dev pub
    strangers=$strangers${strangers:+,}$INET_PUBLIC_NET.0.$k
done
inet_wait_carrier

NET_FLIGHTS=40 inet_battle_scripts 2
# Player 1 gathers for 10 s, and player 2 starts late enough to find the flood in full swing
# when it joins (4 s after its start player 1 has engaged and the flood is on).
sed -i '0,/^wait 380$/s//wait 700/' p1.txt
INSTANCE_NS=${INET_NS[1]} start_instance p1 p1.txt --net "host:$port" --no-port-mapping
flood() { ip netns exec "$INET_NET" python3 "$DRELL_SOURCE/tests/e2e/flood.py" "${INET_PUBLIC[1]}" $port "$@"; }
(
    # From the moment the hub has its port (player 1's ENGAGE), before anyone joins.
    for _ in $(seq 1 300); do
        ip netns exec "${INET_NS[1]}" ss -Hlun "sport = :$port" | grep -q . && break
        sleep 0.05
    done
    flood 300 3 $rate "$strangers"
    flood 300 12 $rate "$strangers"
    flood 400 40 $rate "$strangers"
    # Junk only, to the battle's end.
    exec ip netns exec "$INET_NET" python3 "$DRELL_SOURCE/tests/e2e/flood.py" "${INET_PUBLIC[1]}" $port 0 600 $rate
) > flood.txt 2>&1 &
flooder=$!
INET_PIDS+=($flooder)
sleep 4
INSTANCE_NS=${INET_NS[2]} start_instance p2 p2.txt --net "join:${INET_PUBLIC[1]}:$port"
until [ -s p1/t.trace ] || [ -e p1/rc ] || ! kill -0 "$(cat p1/pid)" 2> /dev/null; do sleep 0.1; done
BEGAN=$(date +%s.%N)
NET_WAIT=260 net_battle_wait 2 || { show_instance p1; show_instance p2; cat flood.txt; exit 1; }
# The last part of the flood was still going when the battle ended.
kill -0 $flooder 2> /dev/null || { cat flood.txt; echo "the flood ended before the battle"; exit 1; }
kill -TERM $flooder 2> /dev/null || true
for _ in $(seq 1 50); do grep -q stopped flood.txt && break; sleep 0.1; done
cat flood.txt
inet_battle_checked 2 1 20 || { show_instance p2; exit 1; }
awk '!/stopped/ { c += $2 + $4 } END { exit !(c == 1000) }' flood.txt || { echo "not 1,000 connection attempts"; exit 1; }
# ENet answered connects of the flood's: they were real attempts, not only noise.
awk '{ v += $10 } END { exit !(v > 0) }' flood.txt || { echo "no connect of the flood's was answered"; exit 1; }
awk -v r=$rate '/stopped/ { exit !($6 > 10 * r) }' flood.txt || { echo "the junk did not flow during the battle"; exit 1; }
echo ok
