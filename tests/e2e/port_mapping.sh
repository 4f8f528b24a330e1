#!/usr/bin/env bash
# The port mapping asked of a home router (homerouter.bash) with miniupnpd answering UPnP IGD
# and NAT-PMP there. For each way of asking and each way of ending the mapping: the router's
# address comes back, the router holds the mapping to the host, a datagram from the internet
# to the public address reaches the host, and once the mapping ends the router's rules are
# gone and datagrams stay out. A mapping with a short lease outlives it, renewed (miniupnpd
# takes expired ones away). With no miniupnpd the asking fails within a few seconds, saying
# why.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/homerouter.bash"

[ -x /usr/sbin/miniupnpd ] || { echo "SKIP: miniupnpd is not installed (Debian miniupnpd-nftables)"; exit 0; }
/usr/sbin/miniupnpd --version 2>&1 | grep -q nftables || { echo "SKIP: this miniupnpd is not the nftables one"; exit 0; }
home_router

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
