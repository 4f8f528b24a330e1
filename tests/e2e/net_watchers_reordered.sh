#!/usr/bin/env bash
# Four stations in network namespaces of their own around a hub that hands every datagram on
# to the others, half of them 1 to 3 ms late: the packets of two stations often reach a third
# the other way round. Players leave the battle one by one and watch it to its end; every
# station, player or watcher, ends with one shared hash and one trace.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
n=4
socket=44080
hub=drhub$$
spaces=()
cleanup() {
    [ -n "${hubpid:-}" ] && kill "$hubpid" 2> /dev/null || true
    stop_instances
    for ns in "${spaces[@]}" "$hub"; do ip netns del "$ns" 2> /dev/null || true; done
}
trap cleanup EXIT
if ! ip netns add "$hub" 2> /dev/null; then
    echo "SKIP: this machine does not let the test make network namespaces (needs root and ip netns)"
    exit 0
fi
ip -n "$hub" link set lo up
hubs=()
NET_NS=("")
NET_IPX=("")
for k in $(seq 1 $n); do
    ns=drst$$-$k
    ip netns add "$ns"
    spaces+=("$ns")
    ip link add "h$$-$k" netns "$hub" type veth peer name "s$$-$k" netns "$ns"
    ip -n "$hub" addr add 10.213.$k.1/24 dev "h$$-$k"
    ip -n "$ns" addr add 10.213.$k.2/24 dev "s$$-$k"
    ip -n "$hub" link set "h$$-$k" up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "s$$-$k" up
    hubs+=(10.213.$k.1)
    NET_NS+=("$ns")
    NET_IPX+=(lan:10.213.$k.2)
done
ip netns exec "$hub" python3 "$DRELL_SOURCE/tests/e2e/reorder_hub.py" $socket "${hubs[@]}" > hub.out 2>&1 &
hubpid=$!
sleep 0.5

net_battle $n $socket
net_battle_wait $n || { for k in $(seq 1 $n); do show_instance p$k; done; exit 1; }
kill "$hubpid"
wait "$hubpid" 2> /dev/null || true
grep -q 'late [1-9]' hub.out || { cat hub.out; echo "the hub held nothing back"; exit 1; }
net_battle_check $n
echo ok
