#!/usr/bin/env bash
# Network games over an internet of network namespaces (tests/e2e/internet.bash), in one run:
# for round trips of 0, 50, 100 and 200 ms and 2 and 16 stations, the frames a second of
#   - the LAN ring (the IPX stand-in by unicast, --ipx peers:...), every station on a public
#     address of its own, each line half the round trip, so that every two stations are the
#     round trip apart;
#   - the serial link (2 stations only): a null-modem line over TCP across the same lines;
#   - the internet mode: player 1 hosts on a public address with no delay of its own, every
#     other player behind a home router (NAT) whose line has the whole round trip, so every
#     player is the round trip from the hub; with the input delay D the hub chose (its
#     stderr line "drellvane: network: input delay D frames", the first and the last).
# Real headless --realtime stations at speed FASTEST (a frame a retrace: 60 a second at most in
# the battle's screen mode),
# no computer ships, nobody flying. A cell's rate: the frames player 1's trace gained over
# WINDOW seconds (20) once its battle had begun; a battle that has not begun JOIN seconds
# (90) after the stations started is "no battle in 90 s". Without the internet mode in the
# program (no --net in --help) its cells say "not built".
#
# As root (network namespaces). About 15 minutes for the whole table with the internet mode
# (each cell: set-up, join, the window); CELLS="ring:2:100 serial:2:0 net:16:200 ..." runs
# those cells alone.
#   bench_net_internet [WINDOW [JOIN]]
set -euo pipefail
: "${DRELLVANE:?the program}" "${DRELL_DATA:?its data folder}" "${DRELL_SOURCE:?the source tree}"
WINDOW=${1:-20}
JOIN=${2:-90}
if [ "$(id -u)" != 0 ]; then echo "SKIP: needs root for network namespaces"; exit 0; fi
WORK=$(mktemp -d /tmp/drell-bench-internet.XXXXXX)
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"
finish() { inet_cleanup; cd /; [ -n "${KEEP:-}" ] || rm -rf "$WORK"; }
trap finish EXIT
INET_OWN_TRAP=1

# The main menu's FASTEST, clicked before the network menu (the first run's answers set the
# speed afresh).
fastest_menu() { net_menu "$1" | sed '0,/^wait 150$/s//wait 150\nmouse 230 204\nclick\nwait 30/'; }

NET_BUILT=
"$DRELLVANE" --help 2>&1 | grep -q -- '--net ' && NET_BUILT=1

frames() { [ -s "$1" ] && awk '$1 != last { n++; last = $1 } END { print n + 0 }' "$1" || echo 0; }

# The battle's rate once player 1's trace has begun: "F" (frames a second), or why not.
measure() {
    local t f0 f1 t0 t1
    for ((t = 0; t < JOIN * 10; t++)); do
        [ -s p1/t.trace ] && break
        kill -0 "$(cat p1/pid)" 2> /dev/null || { echo "player 1 ended ($(tail -1 p1/err.txt))"; return; }
        sleep 0.1
    done
    [ -s p1/t.trace ] || { echo "no battle in $JOIN s"; return; }
    # Everybody in it (a join that took longer than player 1 waited leaves some out).
    [ -z "${1:-}" ] || grep -q "Number of players = $1\$" p1/out.txt ||
        { echo "$(grep -o 'Number of players = [0-9]*' p1/out.txt | tail -1 | awk '{print $NF}') of $1 joined"; return; }
    sleep 2
    f0=$(frames p1/t.trace)
    t0=$(date +%s.%N)
    sleep "$WINDOW"
    f1=$(frames p1/t.trace)
    t1=$(date +%s.%N)
    printf '%.1f\n' "$(echo "($f1 - $f0) / ($t1 - $t0)" | bc -l)"
}

# Station scripts of a network game nobody flies in: player 1 gathers for $2 retraces and
# closes the roster (fewer than 16), every station starts the battle and waits. The key for
# the loading screen comes every half second for three minutes: over a long line the
# battle's set-up takes long, and keys pressed while it loads are thrown away.
station_scripts() {
    local n=$1 gather=$2 socket=$3 k
    {
        fastest_menu "$socket"
        net_engage
        echo "wait $gather"
        [ "$n" -lt 16 ] && echo "press SPACE"
        net_commence 360
        echo "wait 1000000"
    } > p1.txt
    for k in $(seq 2 "$n"); do
        { fastest_menu "$socket"; net_engage; echo "wait $gather"; net_commence 360; echo "wait 1000000"; } > "p$k.txt"
    done
}

ring_cell() {
    local n=$1 rtt=$2 k peers gather
    inet_world
    for k in $(seq 1 "$n"); do inet_player "$k" public $((rtt / 2)) 0 0; done
    inet_wait_carrier
    # The join: every station's bytes go round the ring too, so it takes longer the longer
    # the line.
    gather=$((300 + 40 * n + rtt * n * n / 4))
    station_scripts "$n" "$gather" 44300
    for k in $(seq 1 "$n"); do
        peers=$(for j in $(seq 1 "$n"); do [ "$j" = "$k" ] || printf '%s,' "${INET_PUBLIC[$j]}"; done)
        INSTANCE_NS=${INET_NS[$k]} start_instance "p$k" "p$k.txt" --ipx "peers:${peers%,}"
        if [ "$k" = 1 ]; then sleep 1; fi
    done
    measure "$n"
    inet_cleanup
}

serial_cell() {
    local rtt=$1 k
    inet_world
    for k in 1 2; do inet_player "$k" public $((rtt / 2)) 0 0; done
    inet_wait_carrier
    for k in 1 2; do
        { first_run_to_menu; printf 'mouse 230 204\nclick\nwait 30\n'; serial_row; com1_button; engage_button 1
          for _ in $(seq 1 60); do printf 'wait 60\npress SPACE\n'; done; echo "wait 1000000"; } > "p$k.txt"
    done
    INSTANCE_NS=${INET_NS[1]} start_instance p1 p1.txt --com1 "nullmodem port:44310"
    sleep 0.5
    INSTANCE_NS=${INET_NS[2]} start_instance p2 p2.txt --com1 "nullmodem server:${INET_PUBLIC[1]} port:44310"
    measure
    inet_cleanup
}

net_cell() {
    local n=$1 rtt=$2 k r d
    [ -n "$NET_BUILT" ] || { echo "not built"; return; }
    inet_world
    inet_player 1 public 0 0 0
    for k in $(seq 2 "$n"); do inet_player "$k" router "$rtt" 0 0; done
    inet_wait_carrier
    station_scripts "$n" $((300 + 40 * n)) 34460
    INSTANCE_NS=${INET_NS[1]} start_instance p1 p1.txt --net host:34461 --no-port-mapping
    sleep 1
    for k in $(seq 2 "$n"); do
        INSTANCE_NS=${INET_NS[$k]} start_instance "p$k" "p$k.txt" --net "join:${INET_PUBLIC[1]}:34461"
    done
    r=$(measure "$n")
    d=$(sed -n 's/^drellvane: network: input delay \([0-9]*\) frames.*/\1/p' p1/err.txt | sed -n '1p;$p' | uniq | paste -sd/)
    echo "$r, D ${d:-?}"
    inet_cleanup
}

cell() {
    case $1 in
        ring) ring_cell "$2" "$3" ;;
        serial) serial_cell "$3" ;;
        net) net_cell "$2" "$3" ;;
    esac
}

date -u
echo "frames a second over $WINDOW s of battle (speed FASTEST: a frame a retrace, 60 a second in the battle's screen mode); internet mode: D = the hub's input delay, first/last"
if [ -n "${CELLS:-}" ]; then
    for c in $CELLS; do IFS=: read -r kind n rtt <<< "$c"; echo "$kind, $n stations, $rtt ms: $(cell "$kind" "$n" "$rtt")"; done
    exit 0
fi
printf '%-9s %-9s %-22s %-22s %-22s\n' "RTT ms" stations "LAN ring" "serial link" "internet mode"
for rtt in 0 50 100 200; do
    for n in 2 16; do
        ring=$(cell ring "$n" "$rtt")
        serial=-
        [ "$n" = 2 ] && serial=$(cell serial 2 "$rtt")
        net=$(cell net "$n" "$rtt")
        printf '%-9s %-9s %-22s %-22s %-22s\n' "$rtt" "$n" "$ring" "$serial" "$net"
    done
done
