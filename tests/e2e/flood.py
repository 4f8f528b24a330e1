#!/usr/bin/env python3
"""A stranger on the internet throwing datagrams at a hub's UDP port.

flood.py HOST PORT CONNECTS SECONDS RATE [FROM,FROM...]
    over SECONDS seconds: CONNECTS connection attempts spread evenly, each from a port of
    its own (from the addresses FROM by turns where given; two in three are ENet connect commands as a real ENet client sends them, with
    a right checksum, half of those carrying the game's hello and half another; the rest
    plain garbage of random length), and all the while RATE junk datagrams a second from
    one more port (random bytes; some start like ENet datagrams to the peers the hub may
    have, with a wrong checksum). Prints one line:
    "connects C garbage G flood F answered A verify V"
    (A: datagrams that came back to the connecting ports; V: of those, ENet's answers to a
    connect, which show that the connects looked real to the hub.) Stopped by SIGTERM, it
    prints the line as it stands, with "stopped" after it.
"""
import os
import random
import signal
import socket
import struct
import sys
import time
import zlib

HELLO = 0x44525601  # the game's connection hello
FLAG_SENT_TIME = 1 << 15
COMMAND_CONNECT = 2
COMMAND_VERIFY_CONNECT = 3
FLAG_ACKNOWLEDGE = 1 << 7


def enet_connect(hello):
    """An ENet connect datagram: header (peer id none, sent time), checksum, command."""
    header = struct.pack("!HH", 0x0FFF | FLAG_SENT_TIME, random.getrandbits(16))
    command = struct.pack("!BBH", COMMAND_CONNECT | FLAG_ACKNOWLEDGE, 0xFF, 1)
    body = struct.pack("!HBBIIIIIIIIII", random.randrange(0, 0x0FFF), 0xFF, 0xFF, 1392, 32768, 2,
                       0, 0, 5000, 2, 2, random.getrandbits(32), hello)
    # ENet's checksum is the CRC-32 of the datagram with the field zero (no peer yet).
    blank = header + b"\0\0\0\0" + command + body
    return header + struct.pack("!I", zlib.crc32(blank)) + command + body


def junk():
    if random.random() < 0.3:
        # Like a datagram to a peer already there, with a made-up checksum and command.
        return struct.pack("!HHI", random.randrange(0, 64) | FLAG_SENT_TIME, random.getrandbits(16),
                           random.getrandbits(32)) + os.urandom(random.randrange(4, 60))
    return os.urandom(random.randrange(1, 200))


def is_verify(data):
    if len(data) < 2:
        return False
    (peer,) = struct.unpack("!H", data[:2])
    at = (4 if peer & FLAG_SENT_TIME else 2) + 4
    return len(data) > at and data[at] & 0x0F == COMMAND_VERIFY_CONNECT


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    connects, seconds, rate = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    sources = sys.argv[6].split(",") if len(sys.argv) > 6 else [""]
    flood = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    flood.setblocking(False)
    pool = []
    counts = {"connects": 0, "garbage": 0, "flood": 0, "answered": 0, "verify": 0}
    start = time.monotonic()
    done = 0
    flooded = 0
    stopped = []
    signal.signal(signal.SIGTERM, lambda *_: stopped.append(True))
    while not stopped:
        now = time.monotonic() - start
        if now >= seconds:
            break
        while done < connects and done <= now * connects / seconds:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((sources[done % len(sources)], 0))
            s.setblocking(False)
            kind = done % 3
            data = enet_connect(HELLO if kind == 0 else random.getrandbits(32)) if kind < 2 else \
                os.urandom(random.randrange(1, 1400))
            try:
                s.sendto(data, (host, port))
            except OSError:
                pass
            counts["connects" if kind < 2 else "garbage"] += 1
            done += 1
            pool.append(s)
            if len(pool) > 64:
                pool.pop(0).close()
        while flooded <= now * rate:
            try:
                flood.sendto(junk(), (host, port))
                counts["flood"] += 1
            except OSError:
                pass
            flooded += 1
        for s in pool:
            try:
                while True:
                    data = s.recv(4096)
                    counts["answered"] += 1
                    counts["verify"] += is_verify(data)
            except (BlockingIOError, ConnectionRefusedError):
                pass
        time.sleep(0.002)
    print(" ".join(f"{k} {v}" for k, v in counts.items()) + (" stopped" if stopped else ""), flush=True)


if __name__ == "__main__":
    main()
