#!/usr/bin/env bash
# The internet of the network scripts (internet.bash) is what it says: sixteen players, each
# behind a home router of its own, 100 ms round trip, 10 ms jitter and 1 % loss each way on
# every router's line, and one player on a public address with 200 ms and no loss. All
# sixteen measure their round trip to the "internet" namespace at once, at a game's pace: the
# medians, deviations and losses are as configured. The routers translate: the internet sees
# a router's public address, not the player's; nothing unasked reaches a player behind a
# router, and a port opened on the router does. Says what the lab costs (processes, CPU).
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"

inet_world
for k in $(seq 1 16); do inet_player "$k" router 100 10 1; done
inet_player 17 public 200 0 0
inet_wait_carrier
echo "lab: $(( ${#INET_PIDS[@]} )) processes, $(( ${#INET_NAMESPACES[@]} )) namespaces"

# All at once, 70 datagrams a second each, 15 s.
cpu0=$(inet_cpu)
t0=$(date +%s.%N)
ip netns exec "$INET_NET" python3 "$DRELL_SOURCE/tests/e2e/probe.py" echo 47999 &
echo_pid=$!
sleep 0.3
pings=()
for k in $(seq 1 17); do
    ip netns exec "${INET_NS[$k]}" python3 "$DRELL_SOURCE/tests/e2e/probe.py" ping "$INET_SERVER" 47999 1000 14 > "ping$k.txt" &
    pings+=($!)
done
wait "${pings[@]}"
t1=$(date +%s.%N)
cpu1=$(inet_cpu)
kill $echo_pid
wait $echo_pid 2> /dev/null || true
echo "lab CPU: $(echo "($cpu1 - $cpu0) / ($t1 - $t0) * 100" | bc -l | cut -c1-5) % of one processor for 17 lines at 70 datagrams a second each way"
field() { awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' "$1"; }
for k in $(seq 1 17); do
    [ -s "ping$k.txt" ] || { echo "player $k measured nothing"; cat "$INET_DIR/lab.txt"; exit 1; }
done
cat ping1.txt
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
rtt=$(for k in $(seq 1 16); do field "ping$k.txt" median; done | median)
dev=$(for k in $(seq 1 16); do field "ping$k.txt" mdev; done | median)
loss=$(for k in $(seq 1 16); do field "ping$k.txt" lost; done | median)
worst=$(for k in $(seq 1 16); do field "ping$k.txt" median; done | sort -n | tail -1)
dropped=0
for k in $(seq 1 16); do dropped=$((dropped + $(inet_dropped "${INET_ROUTER[$k]}"))); done
echo "16 routers, 100 ms / 10 ms / 1 % each way: round trip median of the players' medians $rtt ms (slowest $worst)," \
    "deviation $dev ms, round trips lost $loss %, $dropped datagrams dropped by the lines"
echo "public player, 200 ms: $(cat ping17.txt)"
awk -v r="$rtt" -v d="$dev" -v l="$loss" -v w="$worst" 'BEGIN {
    if (r < 95 || r > 106) { print "round trip not 100 ms"; exit 1 }
    if (w > 115) { print "a line is much slower than asked"; exit 1 }
    if (d < 7 || d > 13) { print "jitter not 10 ms"; exit 1 }
    if (l < 0.5 || l > 4.5) { print "loss not about 2 % a round trip"; exit 1 }
}'
# The spread between the 10th and 90th percentiles, not the mean deviation: a few late
# answers from a busy machine weigh on the mean but say nothing of the line.
awk -v r="$(field ping17.txt median)" -v a="$(field ping17.txt p10)" -v b="$(field ping17.txt p90)" \
    -v l="$(field ping17.txt lost)" 'BEGIN {
    if (r < 198 || r > 206 || b - a > 5 || l > 0) { print "the public line is not 200 ms without loss"; exit 1 }
}'

# Translation: who the internet sees, and what reaches a player.
listen() { # NS PORT: the first datagram's sender, or "nothing" within 2 s
    ip netns exec "$1" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("", int(sys.argv[1])))
s.settimeout(2)
try:
    print(s.recvfrom(100)[1][0])
except socket.timeout:
    print("nothing")' "$2"
}
send() { # NS ADDR PORT
    ip netns exec "$1" python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for _ in range(20):
    s.sendto(b"hello", (sys.argv[1], int(sys.argv[2]))); time.sleep(0.05)' "$2" "$3"
}
listen "$INET_NET" 47100 > seen.txt &
sleep 0.3
send "${INET_NS[3]}" "$INET_SERVER" 47100
wait $!
[ "$(cat seen.txt)" = "${INET_PUBLIC[3]}" ] || { echo "the internet saw $(cat seen.txt), not router 3's ${INET_PUBLIC[3]}"; exit 1; }
listen "${INET_NS[3]}" 47101 > seen.txt &
sleep 0.3
send "$INET_NET" "${INET_PUBLIC[3]}" 47101
wait $!
[ "$(cat seen.txt)" = nothing ] || { echo "a datagram nobody asked for reached player 3 through its router"; exit 1; }
inet_forward 3 udp 47102
listen "${INET_NS[3]}" 47102 > seen.txt &
sleep 0.3
send "$INET_NET" "${INET_PUBLIC[3]}" 47102
wait $!
[ "$(cat seen.txt)" = "$INET_SERVER" ] || { echo "the port opened on router 3 did not reach player 3 ($(cat seen.txt))"; exit 1; }
echo ok
