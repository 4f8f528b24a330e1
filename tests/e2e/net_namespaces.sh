#!/usr/bin/env bash
# Two stations on two machines: network namespaces of the test's own, joined by a veth pair,
# each station on its own end. They join, fight the "EVIL AI" forces and end with one shared
# hash and one trace, as on one machine.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

a=drnet$$a
b=drnet$$b
cleanup() {
    stop_instances
    ip netns del "$a" 2>/dev/null || true
    ip netns del "$b" 2>/dev/null || true
}
trap cleanup EXIT
if ! ip netns add "$a" 2>/dev/null || ! ip netns add "$b" 2>/dev/null; then
    echo "SKIP: this machine does not let the test make network namespaces (needs root and ip netns)"
    exit 0
fi
ip link add "v$$a" netns "$a" type veth peer name "v$$b" netns "$b"
ip -n "$a" addr add 10.212.0.1/24 dev "v$$a"
ip -n "$b" addr add 10.212.0.2/24 dev "v$$b"
for ns in "$a" "$b"; do
    ip -n "$ns" link set lo up
done
ip -n "$a" link set "v$$a" up
ip -n "$b" link set "v$$b" up

NET_NS=("" "$a" "$b")
NET_IPX=("" lan:10.212.0.1 lan:10.212.0.2)
net_battle 2 44060
net_battle_wait 2 || { show_instance p1; show_instance p2; exit 1; }
net_battle_check 2
echo ok
