#!/usr/bin/env bash
# Three stations join and fight while a stranger floods their socket with datagrams that are
# not the game's: random bytes of any length, and our envelope with one thing wrong (magic,
# size, the packet's length field, its socket, its destination, a sender that is no station's
# node address), the envelope of an earlier build, and well-formed datagrams of other games
# (random game numbers). No station crashes, the join hands out the right numbers, and all three end
# the battle with one shared hash and one trace.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44050

python3 - $socket <<'PY' > sender.out 2>&1 &
import os, random, socket, struct, sys, time
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
group = ("239.255.134.156", port)
rng = random.Random(12)

def packet(length=33, sock=port, dest=b"\xff" * 6):
    # IPX header, fields high byte first, then a ring message that would matter if taken.
    head = struct.pack(">HHBB", 0xFFFF, length, 0, 4) + bytes(4) + dest + struct.pack(">H", sock)
    head += bytes(4) + bytes([2, 0, 0, 0, 0, 0x99]) + struct.pack(">H", sock)
    return head + bytes([rng.randint(1, 17), rng.randint(0, 255), rng.randint(0, 255)])

def envelope(magic=b"IPX2", node=None, body=None, game=0):
    node = node or bytes([0x02]) + os.urandom(5)
    return magic + node + struct.pack(">II", game, rng.randint(0, 2**32 - 1)) + (body or packet())

def old_envelope():
    # The envelope before game numbers: no longer ours.
    return b"IPXu" + bytes([0x02]) + os.urandom(5) + struct.pack(">I", rng.randint(0, 2**32 - 1)) + packet()

kinds = [
    lambda: os.urandom(rng.randint(0, 600)),
    lambda: envelope(magic=b"IPXv"),
    lambda: envelope()[:50],
    old_envelope,
    lambda: envelope(game=rng.randint(1, 2**32 - 1)),
    lambda: envelope() + b"\0",
    lambda: envelope(body=packet(length=32)),
    lambda: envelope(body=packet(sock=port + 1)),
    lambda: envelope(body=packet(dest=b"\x02\x11\x22\x33\x44\x55")),
    lambda: envelope(node=b"\x01" + os.urandom(5)),
]
sent = 0
end = time.time() + 150
while time.time() < end:
    for _ in range(40):
        s.sendto(rng.choice(kinds)(), group)
        sent += 1
    time.sleep(0.02)
print("sent", sent)
PY
sender=$!
trap 'kill $sender 2> /dev/null || true; stop_instances' EXIT

net_battle 3 $socket
net_battle_wait 3 || { for k in 1 2 3; do show_instance p$k; done; exit 1; }
kill "$sender" 2>/dev/null || true
net_battle_check 3
echo ok
