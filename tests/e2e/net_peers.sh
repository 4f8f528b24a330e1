#!/usr/bin/env bash
# Three stations on three machines whose network carries no multicast: network namespaces of
# the test's own on one bridge, each dropping every group datagram, in and out. With
# --ipx peers: they play by unicast: stations 1 and 2 name each other, station 3 names only
# those two (a newcomer), and they learn it from its packets. They join, fight the "EVIL AI"
# forces and end with one shared hash and one trace.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"

hub=drpeer$$h
ns=("" drpeer$$a drpeer$$b drpeer$$c)
cleanup() {
    stop_instances
    local n
    for n in "$hub" "${ns[@]:1}"; do ip netns del "$n" 2> /dev/null || true; done
}
trap cleanup EXIT
if ! command -v nft > /dev/null; then
    echo "SKIP: nft (Debian package nftables) is not installed"
    exit 0
fi
for n in "$hub" "${ns[@]:1}"; do
    if ! ip netns add "$n" 2> /dev/null; then
        echo "SKIP: this machine does not let the test make network namespaces (needs root and ip netns)"
        exit 0
    fi
done
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 up
for k in 1 2 3; do
    ip link add "p$$h$k" netns "$hub" type veth peer name eth0 netns "${ns[$k]}"
    ip -n "$hub" link set "p$$h$k" master br0 up
    ip -n "${ns[$k]}" addr add "10.213.0.$k/24" dev eth0
    ip -n "${ns[$k]}" link set eth0 up
    ip -n "${ns[$k]}" link set lo up
    # No multicast crosses this machine's link, either way (as on a VPN or some container
    # networks).
    ip netns exec "${ns[$k]}" nft -f - <<'NFT'
table inet nomulticast {
    chain in { type filter hook input priority 0; meta pkttype { broadcast, multicast } drop; ip daddr 224.0.0.0/4 drop; }
    chain out { type filter hook output priority 0; ip daddr 224.0.0.0/4 oifname != "lo" drop; }
}
NFT
done

# The link is as meant: a group datagram from station 2 does not reach station 1, a unicast
# one does.
probe() {
    ip netns exec "${ns[1]}" python3 - "$@" <<'PY' &
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", 44079))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton("239.255.134.156") + socket.inet_aton("10.213.0.1"))
s.settimeout(3)
try:
    print(s.recvfrom(100)[0].decode())
except socket.timeout:
    print("nothing")
PY
    local listener=$!
    sleep 0.5
    ip netns exec "${ns[2]}" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("10.213.0.2"))
for _ in range(5): s.sendto(sys.argv[1].encode(), (sys.argv[2], 44079))' "$1" "$2"
    wait "$listener"
}
[ "$(probe group 239.255.134.156)" = nothing ] || { echo "the link carries multicast"; exit 1; }
[ "$(probe unicast 10.213.0.1)" = unicast ] || { echo "the link carries no unicast"; exit 1; }

NET_NS=("" "${ns[1]}" "${ns[2]}" "${ns[3]}")
NET_IPX=("" peers:10.213.0.2 peers:10.213.0.1:44070 peers:10.213.0.1,10.213.0.2:44070)
net_battle 3 44070
net_battle_wait 3 || { for k in 1 2 3; do show_instance p$k; done; exit 1; }
net_battle_check 3
echo ok
