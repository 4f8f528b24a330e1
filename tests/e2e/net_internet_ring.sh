#!/usr/bin/env bash
# The LAN ring across the namespaces' internet: two stations on public addresses of their own
# (--ipx peers:, unicast, each naming the other), each 10 ms round trip from the internet with
# 2 ms jitter and 1 % loss each way, so 20 ms apart. They join, fight the "EVIL AI" forces and
# end with one shared hash and one trace, as on a LAN: the lab carries a network game whole.
# Says the battle's frame rate (the ring needs six hops a frame: about 60 ms here).
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/internet.bash"

inet_world
inet_player 1 public 10 2 1
inet_player 2 public 10 2 1
inet_wait_carrier
NET_NS=("" "${INET_NS[1]}" "${INET_NS[2]}")
NET_IPX=("" "peers:${INET_PUBLIC[2]}" "peers:${INET_PUBLIC[1]}")
net_battle 2 44090
until [ -s p1/t.trace ] || [ -e p1/rc ] || ! kill -0 "$(cat p1/pid)" 2> /dev/null; do sleep 0.1; done
began=$(date +%s.%N)
NET_WAIT=300 net_battle_wait 2 || { show_instance p1; show_instance p2; exit 1; }
net_battle_check 2
frames=$(awk '$1 != last { n++; last = $1 } END { print n + 0 }' p1/t.trace)
ended=$(stat -c %Y p1/t.trace).$(stat -c %y p1/t.trace | sed 's/.*\.\([0-9]*\).*/\1/')
echo "$frames frames at $(echo "$frames / ($ended - $began)" | bc -l | cut -c1-5) a second;" \
    "datagrams dropped by the lines: $(($(inet_dropped "${INET_NS[1]}") + $(inet_dropped "${INET_NS[2]}")))"
echo ok
