#!/usr/bin/env bash
# A stranger on the segment listens to three stations and, now and then, sends two
# keep-alives in a real station's name with sequence numbers far ahead of that station's
# own. The real station's packets must still be taken by the others: the join and the battle
# go through, all three with one shared hash and one trace.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44060

python3 - $socket <<'PY' > forger.out 2>&1 &
import socket, struct, sys, time
port = int(sys.argv[1])
group = "239.255.134.156"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", port))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
             socket.inet_aton(group) + socket.inet_aton("127.0.0.1"))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
s.settimeout(0.2)
heard = {}  # node -> a datagram it sent
forged = 0
start = time.time()
next_forgery = start + 15
while time.time() < start + 150:
    try:
        data, _ = s.recvfrom(2048)
    except socket.timeout:
        data = b""
    if len(data) == 51 and data[:4] == b"IPX2":
        heard[data[4:10]] = data
    if time.time() >= next_forgery and heard:
        # Each station in turn: its own envelope and packet, the three data bytes a
        # keep-alive's, and a sequence number a million ahead.
        nodes = sorted(heard)
        real = heard[nodes[forged % len(nodes)]]
        seq = struct.unpack(">I", real[14:18])[0]
        for k in range(2):
            fake = real[:14] + struct.pack(">I", (seq + 1000000 + k) & 0xFFFFFFFF) + real[18:48] + bytes(3)
            s.sendto(fake, (group, port))
        forged += 1
        next_forgery += 7
        print("forged in the name of", real[4:10].hex(), flush=True)
PY
forger=$!
trap 'kill $forger 2> /dev/null || true; stop_instances' EXIT

net_battle 3 $socket
net_battle_wait 3 || { for k in 1 2 3; do show_instance p$k; done; exit 1; }
kill "$forger" 2>/dev/null || true
# The stranger spoke in the names of stations during the join and the battle.
[ "$(grep -c '^forged' forger.out)" -ge 4 ] || { cat forger.out; echo "the stranger forged too little"; exit 1; }
net_battle_check 3
echo ok
