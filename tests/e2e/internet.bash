# An internet in network namespaces for the network scripts (sourced after lib.bash and
# link.bash): a public segment, a home router per player where asked, and between each
# player (or its router) and the public segment a line with its own round trip, jitter and
# loss. (Only *.sh files are run as tests, so this one is never run by itself.)
#
#   [player k] eth0 192.168.1.2 --veth-- lan 192.168.1.1 [router k] wan 198.18.0.(10+k)
#        (a router: nftables masquerade towards wan; player k's own address is private)
#   or  [player k] wan 198.18.0.(10+k)                    (a player on a public address)
#   each wan is a tap opened by a vde wirefilter in that namespace, which carries frames to
#   and from one vde_switch: the public segment 198.18.0.0/16 (a range set aside for
#   testing; INET_PUBLIC_NET, set before sourcing, gives another /16: miniupnpd maps no
#   port on a reserved range such as this one, so a port-mapping script picks one). The "internet" namespace sits on that switch through a tap of the switch's
#   own, with 198.18.0.1 and no delay: a public machine (a server) runs there.
#
# Delay and jitter: the wirefilter holds every frame, both ways, half the round trip give or
# take a random part (uniform); it keeps their order, as a line does. The kernel here has no
# netem, so tc cannot do it. Loss: nftables in the namespace that holds wan drops the share
# given of every datagram through wan, going out and coming in (so a round trip loses about
# twice that share). A line's figures are as measured by inet_ping, not as configured:
# inet_line chooses the wirefilter's settings so that the round trip's median and standard
# deviation come out as asked (its order-keeping narrows the spread and lifts the median).
#
# Processes: one vde_switch, and one wirefilter per player; nothing else runs for the
# network (the routers are kernel forwarding and nftables). Names carry the script's process
# id, so scripts run side by side; everything made is taken down at exit, however the script
# ends.
#
# Use:  inet_world                      the public segment and the "internet" namespace
#       inet_player K MODE RTT JITTER LOSS
#                                        player K (1..16): MODE router or public; RTT and
#                                        JITTER (ms, the round trip's median and standard
#                                        deviation) and LOSS (% each way) on its line
#       then INET_NS[K] (the player's namespace), INET_ADDR[K] (its own address),
#       INET_PUBLIC[K] (where others reach it: its router's wan address or its own),
#       INET_ROUTER[K] (the router's namespace, empty for a public player),
#       INET_NET (the "internet" namespace), INET_SERVER (its address, 198.18.0.1).
#       INET_ROUTER_HOOK: the name of a function called as HOOK K ROUTER_NS once a router
#       is up (wan and lan configured, masquerade on), for instance to start miniupnpd
#       there; what it starts it adds to INET_PIDS to have it stopped at exit.

INET_TAG=di$$
INET_NET=${INET_TAG}i
INET_PUBLIC_NET=${INET_PUBLIC_NET:-198.18}
INET_SERVER=$INET_PUBLIC_NET.0.1
INET_DIR=
INET_NAMESPACES=()
INET_PIDS=()
INET_NS=()
INET_ADDR=()
INET_PUBLIC=()
INET_ROUTER=()
INET_ROUTER_HOOK=${INET_ROUTER_HOOK:-}

inet_cleanup() {
    local p ns
    declare -F stop_instances > /dev/null && stop_instances
    for p in "${INET_PIDS[@]}"; do kill "$p" 2> /dev/null || true; done
    for p in "${INET_PIDS[@]}"; do wait "$p" 2> /dev/null || true; done
    INET_PIDS=()
    for ns in "${INET_NAMESPACES[@]}"; do ip netns del "$ns" 2> /dev/null || true; done
    INET_NAMESPACES=()
    INET_NS=()
    INET_ADDR=()
    INET_PUBLIC=()
    INET_ROUTER=()
    [ -n "$INET_DIR" ] && rm -rf "$INET_DIR"
    INET_DIR=
}

inet_skip() { echo "SKIP: $*"; exit 0; }

# A namespace of the lab's own (deleted at exit), its loopback up.
inet_namespace() {
    ip netns add "$1" 2> /dev/null || return 1
    INET_NAMESPACES+=("$1")
    ip -n "$1" link set lo up
}

# Starts a lab process in namespace $1 (the rest: the command), its pid in INET_PIDS. Its
# standard input is a pipe nobody writes to and nobody closes: vde_switch and wirefilter read
# commands there and end at its end.
inet_spawn() {
    local ns=$1
    shift
    ip netns exec "$ns" "$@" <> "$INET_DIR/idle" >> "$INET_DIR/lab.txt" 2>&1 &
    INET_PIDS+=($!)
}

# Waits (up to 5 s) for interface $2 to appear in namespace $1.
inet_wait_link() {
    local i
    for i in $(seq 1 100); do
        ip -n "$1" link show "$2" > /dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "the lab's interface $2 did not appear in $1"; cat "$INET_DIR/lab.txt"
    return 1
}

inet_world() {
    # (A caller that has an exit trap of its own sets INET_OWN_TRAP and calls inet_cleanup.)
    [ -n "${INET_OWN_TRAP:-}" ] || trap inet_cleanup EXIT
    local tool
    for tool in vde_switch wirefilter nft; do
        command -v "$tool" > /dev/null || inet_skip "$tool is not installed (Debian packages vde2 and nftables)"
    done
    [ -c /dev/net/tun ] || inet_skip "no /dev/net/tun here: the lab's lines need tap devices"
    inet_namespace "$INET_NET" || inet_skip "this machine does not let the test make network namespaces (needs root and ip netns)"
    INET_DIR=$(mktemp -d "/tmp/drell-internet-$INET_TAG.XXXXXX")
    mkfifo "$INET_DIR/idle"
    # The public segment: the switch, with a tap of its own in the "internet" namespace.
    inet_spawn "$INET_NET" vde_switch -s "$INET_DIR/net" -n 64 -t pub
    inet_wait_link "$INET_NET" pub || exit 1
    ip -n "$INET_NET" addr add "$INET_SERVER/16" dev pub
    ip -n "$INET_NET" link set pub up
    # The switch's socket is there once its tap is.
    for _ in $(seq 1 100); do [ -S "$INET_DIR/net/ctl" ] && break; sleep 0.05; done
}

# inet_line NS RTT JITTER LOSS: the line from namespace NS to the public segment, as wan
# there (not yet addressed).
inet_line() {
    local ns=$1 rtt=$2 jitter=$3 loss=$4 base spread delay permille
    # Measured on this lab: the wirefilter's order-keeping takes about a tenth of the spread
    # off the deviation and adds about a fifth to the median, so each way is held half the
    # round trip less 0.3 x JITTER, give or take 1.5 x JITTER.
    spread=$((3 * jitter / 2))
    base=$((rtt / 2 - 3 * jitter / 10))
    [ "$base" -ge 0 ] || base=0
    delay=()
    if [ "$rtt" != 0 ] || [ "$jitter" != 0 ]; then delay=(-d "$base+${spread}U"); fi
    inet_spawn "$ns" wirefilter -v "$INET_DIR/net:tap://wan" "${delay[@]}"
    inet_wait_link "$ns" wan || exit 1
    ip -n "$ns" link set wan up
    permille=$(awk -v l="$loss" 'BEGIN { printf "%d", l * 10 + 0.5 }')
    if [ "$permille" != 0 ]; then
        ip netns exec "$ns" nft -f - << N
table inet drlineloss {
    chain in { type filter hook prerouting priority -300; iifname "wan" numgen random mod 1000 < $permille counter drop; }
    chain out { type filter hook postrouting priority 300; oifname "wan" numgen random mod 1000 < $permille counter drop; }
}
N
    fi
}

inet_player() {
    local k=$1 mode=$2 rtt=$3 jitter=$4 loss=$5 ns r wan
    ns=${INET_TAG}p$k
    wan=$INET_PUBLIC_NET.0.$((10 + k))
    inet_namespace "$ns" || { echo "cannot make namespace $ns"; exit 1; }
    INET_NS[$k]=$ns
    if [ "$mode" = public ]; then
        inet_line "$ns" "$rtt" "$jitter" "$loss"
        ip -n "$ns" addr add "$wan/16" dev wan
        INET_ADDR[$k]=$wan
        INET_PUBLIC[$k]=$wan
        INET_ROUTER[$k]=
        return
    fi
    r=${INET_TAG}r$k
    inet_namespace "$r" || { echo "cannot make namespace $r"; exit 1; }
    INET_ROUTER[$k]=$r
    # Every home has the same private network, as homes do.
    ip link add lan netns "$r" type veth peer name eth0 netns "$ns"
    ip -n "$r" addr add 192.168.1.1/24 dev lan
    ip -n "$r" link set lan up
    ip -n "$ns" addr add 192.168.1.2/24 dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" route add default via 192.168.1.1
    inet_line "$r" "$rtt" "$jitter" "$loss"
    ip -n "$r" addr add "$wan/16" dev wan
    ip netns exec "$r" sysctl -q -w net.ipv4.ip_forward=1
    ip netns exec "$r" nft -f - << 'N'
table ip drhome {
    chain post { type nat hook postrouting priority 100; oifname "wan" masquerade; }
    chain through {
        type filter hook forward priority 0; policy drop;
        iifname "lan" oifname "wan" accept
        iifname "wan" oifname "lan" ct state established,related accept
        iifname "wan" oifname "lan" ct status dnat accept
    }
}
N
    INET_ADDR[$k]=192.168.1.2
    INET_PUBLIC[$k]=$wan
    [ -z "$INET_ROUTER_HOOK" ] || "$INET_ROUTER_HOOK" "$k" "$r"
}

# inet_forward K PROTO PORT: player K's router passes PROTO (udp or tcp) to PORT on its
# public address on to the player, as a port opened by hand on a home router.
inet_forward() {
    ip netns exec "${INET_ROUTER[$1]}" nft -f - << N
table ip drforward$2$3 {
    chain pre { type nat hook prerouting priority -100; iifname "wan" $2 dport $3 dnat to 192.168.1.2; }
}
N
}

# inet_wait_carrier: every player's interface has a carrier (the game takes an interface
# once it has one).
inet_wait_carrier() {
    local k dev i
    for k in "${!INET_NS[@]}"; do
        dev=eth0
        [ -z "${INET_ROUTER[$k]}" ] && dev=wan
        for i in $(seq 1 100); do
            ip -n "${INET_NS[$k]}" link show "$dev" | grep -q LOWER_UP && break
            sleep 0.05
        done
    done
}

# inet_ping FROM_NS TO_ADDR [COUNT] [INTERVAL_MS]: the round trips from a namespace to an
# address, measured with UDP datagrams at a game's pace (14 ms apart, 400 unless given) to
# an echo started for the purpose in the namespace TO_NS (INET_ECHO_NS, the "internet" one
# unless set). One line: sent, answered, lost, median, mdev, p10, p90.
inet_ping() {
    local from=$1 to=$2 count=${3:-400} interval=${4:-14} echo_ns=${INET_ECHO_NS:-$INET_NET} port=47999 pid out
    ip netns exec "$echo_ns" python3 "$DRELL_SOURCE/tests/e2e/probe.py" echo $port &
    pid=$!
    sleep 0.3
    out=$(ip netns exec "$from" python3 "$DRELL_SOURCE/tests/e2e/probe.py" ping "$to" $port "$count" "$interval")
    kill $pid 2> /dev/null || true
    wait $pid 2> /dev/null || true
    echo "$out"
}

# inet_dropped NS: how many datagrams the line's nftables dropped in namespace NS.
inet_dropped() {
    ip netns exec "$1" nft list table inet drlineloss 2> /dev/null | grep -o 'packets [0-9]*' |
        awk '{ n += $2 } END { print n + 0 }'
}

# inet_cpu: the CPU seconds (user + system) the lab's own processes have used so far.
inet_cpu() {
    local p tick
    tick=$(getconf CLK_TCK)
    for p in "${INET_PIDS[@]}"; do
        [ -r "/proc/$p/stat" ] && awk '{ print $14 + $15 }' "/proc/$p/stat"
    done | awk -v t="$tick" '{ n += $1 } END { printf "%.2f\n", n / t }'
}
