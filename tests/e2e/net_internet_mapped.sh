#!/usr/bin/env bash
# The host behind a home router that answers UPnP IGD (miniupnpd), with port mapping on and
# no port opened by hand; a joiner on a public address in the namespaces' internet. The host
# says on its standard error that the mapping was made and names the router's public address;
# the joiner joins there (only the router's mapping leads from that address to the host, whose
# own address is private) and they fight a battle with one shared hash and one trace. Once
# the host's game is over the router holds no mapping: its rules for the port are gone and
# upnpc on the home network lists none. SKIP without the internet mode, miniupnpd (the
# nftables one) or network namespaces.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
# miniupnpd maps no port on the lab's usual reserved range.
INET_PUBLIC_NET=11.78
source "$DRELL_SOURCE/tests/e2e/internet.bash"
source "$DRELL_SOURCE/tests/e2e/internetgame.bash"
inet_need_net
[ -x /usr/sbin/miniupnpd ] || { echo "SKIP: miniupnpd is not installed (Debian miniupnpd-nftables)"; exit 0; }
/usr/sbin/miniupnpd --version 2>&1 | grep -q nftables || { echo "SKIP: this miniupnpd is not the nftables one"; exit 0; }
command -v upnpc > /dev/null || { echo "SKIP: upnpc is not installed (Debian miniupnpc)"; exit 0; }
port=34473

# The router of player 1 answers UPnP IGD on its home network. miniupnpd writes its rules
# into the chains of the table "filter" of family inet that the router's own chains jump to
# (the lab's table drhome lets in what is address-changed, so only mapped ports get through).
mapping_router() {
    [ "$1" = 1 ] || return 0
    ip netns exec "$2" nft -f - << 'NFT'
table inet filter {
    chain miniupnpd {
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
    chain forward {
        type filter hook forward priority 0; policy accept;
        jump miniupnpd
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 99; policy accept;
        jump postrouting_miniupnpd
    }
}
NFT
    cat > "$INET_DIR/miniupnpd.conf" << CONF
ext_ifname=wan
listening_ip=lan
port=0
enable_upnp=yes
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=2b7e9a44-61c0-4d0f-8f3a-77b1c5e0d913
allow 1024-65535 192.168.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    ip netns exec "$2" /usr/sbin/miniupnpd -f "$INET_DIR/miniupnpd.conf" -d -P "$INET_DIR/miniupnpd.pid" \
        >> "$WORK/miniupnpd.log" 2>&1 &
    INET_PIDS+=($!)
    for _ in $(seq 50); do
        grep -q "Listening for NAT-PMP" "$WORK/miniupnpd.log" && return 0
        sleep 0.1
    done
    echo "miniupnpd did not start"
    cat "$WORK/miniupnpd.log"
    exit 1
}
INET_ROUTER_HOOK=mapping_router

router_rules() {
    ip netns exec "${INET_ROUTER[1]}" nft list chain inet filter miniupnpd
    ip netns exec "${INET_ROUTER[1]}" nft list chain inet filter prerouting_miniupnpd
}

inet_world
inet_player 1 router 40 5 0
inet_player 2 public 40 5 0
inet_wait_carrier
! router_rules | grep -q "dport $port" || { router_rules; echo "a mapping stands before the game"; exit 1; }

NET_FLIGHTS=10 inet_battle_scripts 2
# Player 1 gathers longer: the joiner starts only once the host has told the address.
sed -i '0,/^wait 380$/s//wait 1100/' p1.txt
INSTANCE_NS=${INET_NS[1]} start_instance p1 p1.txt --net "host:$port"
said=
for _ in $(seq 1 300); do
    said=$(sed -n 's/^drellvane: network: Port mapping made (UPnP IGD): friends join with --net join:\([0-9.]*:[0-9]*\)$/\1/p' p1/err.txt)
    [ -n "$said" ] && break
    grep -q "No port mapping could be made" p1/err.txt && break
    sleep 0.1
done
[ -n "$said" ] || { show_instance p1; cat miniupnpd.log; echo "the host made no port mapping"; exit 1; }
echo "the host says: join $said"
[ "$said" = "${INET_PUBLIC[1]}:$port" ] || { echo "not the router's public address and the port: $said"; exit 1; }
rules=$(router_rules)
grep -q "dport $port dnat ip to 192.168.1.2:$port" <<< "$rules" || { echo "$rules"; echo "the router holds no mapping to the host"; exit 1; }
ip netns exec "${INET_NS[1]}" timeout 10 upnpc -l 2> /dev/null | grep -Eq "UDP +$port->192.168.1.2:$port " ||
    { ip netns exec "${INET_NS[1]}" timeout 10 upnpc -l; echo "upnpc does not list the mapping"; exit 1; }

INSTANCE_NS=${INET_NS[2]} start_instance p2 p2.txt --net "join:$said"
until [ -s p1/t.trace ] || [ -e p1/rc ] || ! kill -0 "$(cat p1/pid)" 2> /dev/null; do sleep 0.1; done
BEGAN=$(date +%s.%N)
NET_WAIT=200 net_battle_wait 2 || { show_instance p1; show_instance p2; exit 1; }
INET_FRAMES=1000 inet_battle_checked 2 1 20 || exit 1

rules=$(router_rules)
! grep -q "dport $port" <<< "$rules" || { echo "$rules"; echo "the mapping outlived the game"; exit 1; }
left=$(ip netns exec "${INET_NS[1]}" timeout 10 upnpc -l 2> /dev/null || true)
grep -q "192.168.1.2:" <<< "$left" && { echo "$left"; echo "upnpc still lists a mapping"; exit 1; }
grep -q "i protocol exPort->inAddr:inPort" <<< "$left" || { echo "$left"; echo "upnpc did not reach the router"; exit 1; }
echo ok
