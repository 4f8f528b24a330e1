"""A delay stand-in for a round trip over the internet: a UDP relay between stations on this
machine and a hub. Every datagram a station sends to LISTEN goes on to the hub at HUB from a
socket of that station's own, half the round trip later; the hub's answers come back the same
way, half the round trip later again. Nothing is lost or reordered.

  udp_delay.py LISTEN HUB ROUNDTRIP_MS

It runs until it is stopped."""
import heapq
import itertools
import select
import signal
import socket
import sys
import time

listen, hub, rtt = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
half = rtt / 2000.0
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.1", listen))
ups = {}      # station address -> its socket towards the hub
owners = {}   # that socket -> station address
due = []      # (time, n, socket, data, address)
count = itertools.count()
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

while True:
    now = time.monotonic()
    while due and due[0][0] <= now:
        _, _, sock, data, addr = heapq.heappop(due)
        sock.sendto(data, addr)
    wait = max(0.0, due[0][0] - now) if due else 0.5
    ready, _, _ = select.select([front] + list(owners), [], [], wait)
    for s in ready:
        data, addr = s.recvfrom(65536)
        at = time.monotonic() + half
        if s is front:
            up = ups.get(addr)
            if up is None:
                up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                up.bind(("127.0.0.1", 0))
                ups[addr] = up
                owners[up] = addr
            heapq.heappush(due, (at, next(count), up, data, ("127.0.0.1", hub)))
        else:
            heapq.heappush(due, (at, next(count), front, data, owners[s]))
