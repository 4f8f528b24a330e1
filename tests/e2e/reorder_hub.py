"""The hub of a star of network namespaces: takes every datagram a station sends to the group
on one of its interfaces and hands it on to the group on every other one, some of them late
(1 to 3 ms), so that the packets of two stations reach a third the other way round. What one
station sends reaches each other one in the order sent, as on a switch.

  reorder_hub.py PORT ADDRESS...   the hub's own address on each interface

It runs until it is stopped, and writes what it handed on when it stops."""
import heapq
import random
import select
import signal
import socket
import sys
import time

port = int(sys.argv[1])
hubs = sys.argv[2:]
group = "239.255.134.156"
rng = random.Random(3)
inbound = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
inbound.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
inbound.bind(("", port))
for h in hubs:
    inbound.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(h))
outbound = []
for h in hubs:
    o = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    o.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(h))
    o.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
    o.bind((h, 0))
    outbound.append(o)
# Which interface a sender is behind: the hub's address shares its first three bytes.
def interface_of(address):
    for k, h in enumerate(hubs):
        if h.rsplit(".", 1)[0] == address.rsplit(".", 1)[0]:
            return k
    return -1

queue = []  # (due, order, interface, data)
stream_due = {}  # (from, to) -> when its last datagram goes out
order = 0
handed = late = 0

def stop(*_):
    print("handed on", handed, "late", late, flush=True)
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)

while True:
    now = time.monotonic()
    timeout = max(0.0, queue[0][0] - now) if queue else 0.5
    ready, _, _ = select.select([inbound], [], [], timeout)
    now = time.monotonic()
    if ready:
        data, (address, _) = inbound.recvfrom(2048)
        source = interface_of(address)
        if source >= 0:
            for k in range(len(hubs)):
                if k == source:
                    continue
                delay = rng.uniform(0.001, 0.003) if rng.random() < 0.5 else 0.0
                due = max(now + delay, stream_due.get((source, k), 0.0))
                stream_due[(source, k)] = due
                late += delay > 0
                heapq.heappush(queue, (due, order, k, data))
                order += 1
    while queue and queue[0][0] <= time.monotonic():
        _, _, k, data = heapq.heappop(queue)
        outbound[k].sendto(data, (group, port))
        handed += 1
