#!/usr/bin/env bash
# What a home router (homerouter.bash) answers is outside input: a router of the test's own
# (portmap/fake_router.py) answers UPnP IGD or NAT-PMP wrongly, one way per case, and the host
# program must refuse each answer with its reason, take away a mapping it was told leads
# elsewhere, keep to its time bound when the router stalls mid-answer, and take the port the
# router really gave when it is another one.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/homerouter.bash"
need python3
home_router
fake=$DRELL_SOURCE/tests/e2e/portmap/fake_router.py

no_upnp='UPnP: no router answered'
no_natpmp='NAT-PMP: the gateway does not answer NAT-PMP'
# mode ~ what the probe's first line must match ~ a request the router must have had
cases=(
    "upnp-badip~^failed .*: UPnP: the router says it is not connected, or has no usable public address; $no_natpmp\$~"
    "upnp-long~^failed .*: UPnP: the router says it is not connected, or has no usable public address; $no_natpmp\$~"
    # (miniupnpc itself refuses a gateway with a private address, where it knows them)
    "upnp-private~^failed .*: UPnP: (the router's own address 10.0.0.1 is not public \(another router stands before it\)|the router says it is not connected, or has no usable public address); $no_natpmp\$~"
    "upnp-refuse~^failed .*: UPnP: the router refused the mapping \(718 ConflictInMappingEntry\); $no_natpmp\$~soap AddPortMapping"
    "upnp-elsewhere~^failed .*: UPnP: the router's mapping leads to another host; $no_natpmp\$~soap DeletePortMapping"
    "upnp-stall~^failed after 10[0-9]{3} ms: the router did not answer in time\$~soap GetExternalIPAddress"
    "natpmp-private~^failed .*: $no_upnp; NAT-PMP: the gateway's own address 10.1.2.3 is not public \(another router stands before it\)\$~"
    "natpmp-noport~^failed .*: $no_upnp; NAT-PMP: the gateway gave no port\$~natpmp 1 3600"
    "natpmp-otherport~^failed .*: $no_upnp; NAT-PMP: the gateway answered another request\$~natpmp 1 3600"
    "natpmp-junk~^failed after [0-9]{4} ms: $no_upnp; NAT-PMP: .+~natpmp 0"
    "natpmp-moved~^mapped NAT-PMP $public:40001 to 192.168.77.2:$port after~natpmp 1 0"
)
for c in "${cases[@]}"; do
    IFS='~' read -r mode expect asked <<< "$c"
    echo "--- $mode"
    : > router.log
    ip netns exec "$r" python3 "$fake" 192.168.77.1 "$mode" > router.log 2>&1 &
    daemon=$!
    for _ in $(seq 50); do
        grep -q ready router.log && break
        sleep 0.1
    done
    grep -q ready router.log || { echo "the fake router did not start:"; cat router.log; exit 1; }
    start_probe
    await_line '^(mapped|failed|error)' 15
    head -1 probe.out
    grep -Eq "$expect" probe.out || { echo "expected /$expect/"; cat probe.out probe.err router.log; exit 1; }
    echo quit >&3
    await_line '^quit after' 5
    # Quitting waits for the router at most the removal's bound (2 s).
    took=$(sed -nE 's/^quit after ([0-9]+) ms$/\1/p' probe.out)
    [ "$took" -le 2500 ] || { echo "quitting took $took ms"; exit 1; }
    exec 3>&-
    wait "$probe_pid"
    probe_pid=
    if [ -n "$asked" ]; then
        grep -qx "$asked" router.log || { echo "the router was not asked '$asked':"; cat router.log; exit 1; }
    fi
    kill "$daemon"
    wait "$daemon" 2> /dev/null || true
    daemon=
done
echo ok
