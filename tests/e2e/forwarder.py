#!/usr/bin/env python3
"""A hub for the network tests: every Ethernet frame that one port p1..pN of this namespace
receives goes out of all the others, like a bridge, but one in ten goes out twice and one in
ten is held back 1 to 3 ms (so what was sent after it overtakes it). Runs until killed; at
the end says how many frames it passed, doubled and held back."""
import heapq
import random
import select
import signal
import socket
import sys
import time

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4

ports = int(sys.argv[1])
socks = []
for k in range(1, ports + 1):
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    s.bind(("p%d" % k, 0))
    s.setblocking(False)
    socks.append(s)
by_fd = {s.fileno(): i for i, s in enumerate(socks)}
poller = select.poll()
for s in socks:
    poller.register(s, select.POLLIN)

later = []  # (when, order, port it came in on, frame)
order = 0
counts = {"passed": 0, "doubled": 0, "held": 0}


def report(*_):
    print(" ".join("%s %d" % kv for kv in counts.items()), flush=True)
    sys.exit(0)


signal.signal(signal.SIGTERM, report)


def unsummed(frame):
    """A frame taken off a veth may carry a UDP checksum left for the card to fill; IPv4 lets
    a datagram go without one (0), so that is what goes on."""
    if len(frame) >= 42 and frame[12:14] == b"\x08\x00" and frame[23] == 17:
        at = 14 + (frame[14] & 0x0F) * 4 + 6
        frame = frame[:at] + b"\x00\x00" + frame[at + 2:]
    return frame


def out(came_in, frame):
    for j, s in enumerate(socks):
        if j != came_in:
            try:
                s.send(frame)
            except OSError:
                pass


while True:
    wait = -1
    if later:
        wait = max(0, int((later[0][0] - time.monotonic()) * 1000))
    for fd, _ in poller.poll(wait):
        i = by_fd[fd]
        while True:
            try:
                frame, addr = socks[i].recvfrom(65536)
            except BlockingIOError:
                break
            if addr[2] == PACKET_OUTGOING:
                continue
            counts["passed"] += 1
            frame = unsummed(frame)
            r = random.random()
            if r < 0.1:
                counts["held"] += 1
                order += 1
                heapq.heappush(later, (time.monotonic() + random.uniform(0.001, 0.003), order, i, frame))
                continue
            out(i, frame)
            if r < 0.2:
                counts["doubled"] += 1
                out(i, frame)
    now = time.monotonic()
    while later and later[0][0] <= now:
        _, _, i, frame = heapq.heappop(later)
        out(i, frame)
