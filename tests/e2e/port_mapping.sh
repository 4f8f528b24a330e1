#!/usr/bin/env bash
# The port mapping asked of a home router: network namespaces of the test's own make a "host"
# on a LAN (192.168.77.0/24), a "router" between the LAN and the "internet" (its public side
# 11.77.0.1; miniupnpd refuses to map on the private and documentation blocks) with nftables
# forwarding only what goes out (masqueraded) and what miniupnpd lets in, and miniupnpd
# answering UPnP IGD and NAT-PMP there. The host program (drell_port_mapping_probe) holds a
# UDP port, asks for its mapping and prints what arrives. For each way of asking and each way
# of ending the mapping: the router's address comes back, the router holds the mapping to the
# host, a datagram from the internet to the public address reaches the host, and once the
# mapping ends the router's rules are gone and datagrams stay out. A mapping with a short lease
# outlives it, renewed (miniupnpd takes expired ones away). With no miniupnpd the
# asking fails within a few seconds, saying why.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"

probe=$DRELL_BUILD/tests/drell_port_mapping_probe
[ -x "$probe" ] || { echo "the probe $probe is not built"; exit 1; }
need nft
[ -x /usr/sbin/miniupnpd ] || { echo "SKIP: miniupnpd is not installed (Debian miniupnpd-nftables)"; exit 0; }
/usr/sbin/miniupnpd --version 2>&1 | grep -q nftables || { echo "SKIP: this miniupnpd is not the nftables one"; exit 0; }

r=drpm$$r
h=drpm$$h
i=drpm$$i
port=34460
public=11.77.0.1
daemon=
probe_pid=
cleanup() {
    exec 3>&- 2> /dev/null || true
    [ -n "$probe_pid" ] && kill "$probe_pid" 2> /dev/null || true
    [ -n "$daemon" ] && kill "$daemon" 2> /dev/null || true
    for ns in "$r" "$h" "$i"; do ip netns del "$ns" 2> /dev/null || true; done
}
trap cleanup EXIT
for ns in "$r" "$h" "$i"; do
    if ! ip netns add "$ns" 2> /dev/null; then
        echo "SKIP: this machine does not let the test make network namespaces (needs root and ip netns)"
        exit 0
    fi
    ip -n "$ns" link set lo up
done
ip link add "l$$r" netns "$r" type veth peer name "l$$h" netns "$h"
ip link add "w$$r" netns "$r" type veth peer name "w$$i" netns "$i"
ip -n "$r" addr add 192.168.77.1/24 dev "l$$r"
ip -n "$h" addr add 192.168.77.2/24 dev "l$$h"
ip -n "$r" addr add $public/24 dev "w$$r"
ip -n "$i" addr add 11.77.0.2/24 dev "w$$i"
for link in "$r l$$r" "$h l$$h" "$r w$$r" "$i w$$i"; do
    set -- $link
    ip -n "$1" link set "$2" up
done
ip -n "$h" route add default via 192.168.77.1
ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1

# The router's firewall. miniupnpd's nftables side works in the table "filter" of family inet
# (its default names): it puts the rules that let a mapping in into the chain "miniupnpd", the
# address change into "prerouting_miniupnpd" (and "postrouting_miniupnpd", unused for a plain
# mapping); it makes none of them, so the router's own chains jump to them.
ip netns exec "$r" nft -f - << NFT
table inet filter {
    chain miniupnpd {
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "l$$r" oifname "w$$r" accept
        jump miniupnpd
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "w$$r" masquerade
    }
}
NFT

# start_daemon UPNP(yes|no): miniupnpd on the router, answering NAT-PMP and (or not) UPnP,
# for the LAN only and only for mappings to the asker's own address.
start_daemon() {
    cat > miniupnpd.conf << CONF
ext_ifname=w$$r
listening_ip=l$$r
port=0
enable_upnp=$1
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=6c1d3f0e-1f42-4c57-9a8e-5e0d1c2b3a49
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    ip netns exec "$r" /usr/sbin/miniupnpd -f miniupnpd.conf -d -P "$WORK/miniupnpd.pid" >> miniupnpd.log 2>&1 &
    daemon=$!
    for _ in $(seq 50); do
        grep -q "Listening for NAT-PMP" miniupnpd.log && return 0
        sleep 0.1
    done
    echo "miniupnpd did not start"
    cat miniupnpd.log
    exit 1
}
stop_daemon() {
    kill "$daemon"
    wait "$daemon" 2> /dev/null || true
    daemon=
}

# The router's rules for the port: what lets it in and where it goes.
router_rules() {
    ip netns exec "$r" nft list chain inet filter miniupnpd
    ip netns exec "$r" nft list chain inet filter prerouting_miniupnpd
}
mapped_in_router() {
    local rules
    rules=$(router_rules)
    grep -q "dport $port dnat ip to 192.168.77.2:$port" <<< "$rules" && grep -q "dport $port .*accept" <<< "$rules"
}

# start_probe [LEASE]: the host program, its commands through file descriptor 3.
start_probe() {
    rm -f probe.in probe.out
    mkfifo probe.in
    ip netns exec "$h" "$probe" $port "$@" < probe.in > probe.out 2> probe.err &
    probe_pid=$!
    exec 3> probe.in
}
# await_line REGEX SECONDS: waits for the probe to print a line matching REGEX.
await_line() {
    local tenths=$(($2 * 10))
    for _ in $(seq $tenths); do
        grep -Eq "$1" probe.out && return 0
        sleep 0.1
    done
    echo "the probe did not print /$1/ within $2 s:"
    cat probe.out probe.err
    return 1
}
# send_word WORD: a datagram from the internet to the router's public address and the port,
# from a port of its own each time (so no earlier connection's address change carries it).
send_word() {
    ip netns exec "$i" bash -c "echo $1 > /dev/udp/$public/$port"
}
arrived() { grep -qx "got $1" probe.out; }

# way UPNP METHOD END [LEASE]: one mapping asked with miniupnpd answering UPnP (yes/no),
# expected to be made by METHOD, ended by END (remove: Remove; quit: the destructor; stop: the
# machine's stop); with a lease of LEASE seconds, it must still stand after twice as long.
way() {
    local upnp=$1 method=$2 end=$3 lease=${4:-}
    echo "--- $method, ended by $end${lease:+, leased for $lease s}"
    start_daemon "$upnp"
    start_probe $lease
    await_line '^(mapped|failed|error)' 15
    grep -Eq "^mapped $method $public:$port to 192.168.77.2:$port after" probe.out || {
        echo "not mapped by $method:"; cat probe.out probe.err miniupnpd.log; exit 1; }
    mapped_in_router || { echo "the router holds no mapping:"; router_rules; exit 1; }
    if [ "$method" = "UPnP IGD" ] && command -v upnpc > /dev/null; then
        ip netns exec "$h" timeout 10 upnpc -l 2> /dev/null | grep -Eq "UDP +$port->192.168.77.2:$port +'Drellvane'" || {
            echo "upnpc does not list the mapping:"; ip netns exec "$h" timeout 10 upnpc -l; exit 1; }
    fi
    local word=in$RANDOM
    send_word "$word"
    await_line "^got $word\$" 5
    if [ -n "$lease" ]; then
        sleep $((lease * 2))
        mapped_in_router || { echo "the mapping was not renewed:"; router_rules; cat miniupnpd.log; exit 1; }
        word=renewed$RANDOM
        send_word "$word"
        await_line "^got $word\$" 5
    fi

    case $end in
    remove) echo remove >&3; await_line '^removed idle after' 5 ;;
    stop) echo stop >&3; await_line '^stopped idle after' 5 ;;
    quit) echo quit >&3; await_line '^quit after' 5 ;;
    esac
    ! mapped_in_router || { echo "the mapping is still in the router after $end:"; router_rules; exit 1; }
    [ -z "$(router_rules | grep -E "dport $port")" ] || { echo "rules for the port are left:"; router_rules; exit 1; }
    local late=out$RANDOM
    send_word "$late"
    sleep 0.5
    ! arrived "$late" || { echo "a datagram still came in after $end"; exit 1; }

    exec 3>&-
    wait "$probe_pid"
    probe_pid=
    cat probe.out
    stop_daemon
}

way yes "UPnP IGD" remove
way yes "UPnP IGD" quit
way yes "UPnP IGD" stop
way no "NAT-PMP" remove
way no "NAT-PMP" quit
way yes "UPnP IGD" remove 3
way no "NAT-PMP" remove 3

echo "--- no router answering"
start_probe
await_line '^(mapped|failed|error)' 15
cat probe.out
grep -Eq '^failed after [0-9]+ ms: UPnP: .+; NAT-PMP: .+' probe.out || { echo "no failure with a reason"; exit 1; }
took=$(sed -nE 's/^failed after ([0-9]+) ms.*/\1/p' probe.out)
[ "$took" -le 6000 ] || { echo "the failure took $took ms"; exit 1; }
exec 3>&-
wait "$probe_pid"
probe_pid=
echo ok
