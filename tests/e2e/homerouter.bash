# The home router of the port mapping tests: network namespaces of the test's own make a
# "host" on a LAN (192.168.77.0/24), a "router" between the LAN and the "internet" (its public
# side 11.77.0.1: miniupnpd refuses to map on the private and documentation blocks) with
# nftables forwarding only what goes out (masqueraded) and what miniupnpd lets in, and the
# host program (drell_port_mapping_probe), which holds a UDP port, asks for its mapping and
# prints what arrives. A script sources this after lib.bash, calls home_router, and runs its
# own router program in "$r".

probe=$DRELL_BUILD/tests/drell_port_mapping_probe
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

home_router() {
    [ -x "$probe" ] || { echo "the probe $probe is not built"; exit 1; }
    need nft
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
    local link
    for link in "$r l$$r" "$h l$$h" "$r w$$r" "$i w$$i"; do
        set -- $link
        ip -n "$1" link set "$2" up
    done
    ip -n "$h" route add default via 192.168.77.1
    ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1

    # The router's firewall. miniupnpd's nftables side works in the table "filter" of family
    # inet (its default names): it puts the rules that let a mapping in into the chain
    # "miniupnpd", the address change into "prerouting_miniupnpd" (and
    # "postrouting_miniupnpd", unused for a plain mapping); it makes none of them, so the
    # router's own chains jump to them.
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

