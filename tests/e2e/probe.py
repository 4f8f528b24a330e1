#!/usr/bin/env python3
"""Round trips over a test network, as ping would measure them, but by UDP (no ping here).

probe.py echo PORT
    answers every datagram to PORT with the same bytes, until stopped.
probe.py ping HOST PORT COUNT [INTERVAL_MS] [WAIT_S]
    sends COUNT numbered datagrams INTERVAL_MS apart (20 unless given) and waits WAIT_S
    seconds (2) after the last for the answers; prints one line:
    "sent N answered M lost P % median X ms mdev Y ms p10 A ms p90 B ms"
    (mdev: the standard deviation of the round trips, as ping computes it). A second of
    datagrams goes first and is not counted. Answers that do not match a datagram sent, or
    come twice, are not counted.
"""
import socket
import statistics
import struct
import sys
import time


def echo(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("", port))
    while True:
        data, peer = s.recvfrom(2048)
        s.sendto(data, peer)


def ping(host, port, count, interval_ms, wait_s):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setblocking(False)
    magic = b"drlprobe"
    sent_at = {}
    rtts = {}
    # A second of datagrams first, not counted: the first ones wait for the neighbours'
    # addresses to be found, which takes a round trip or two more.
    for k in range(int(1000 / interval_ms)):
        s.sendto(b"warmup", (host, port))
        time.sleep(interval_ms / 1000.0)
    start = time.monotonic()
    next_send = start
    i = 0
    end = None
    while True:
        now = time.monotonic()
        if i < count and now >= next_send:
            sent_at[i] = now
            s.sendto(magic + struct.pack("!I", i) + bytes(56), (host, port))
            i += 1
            next_send += interval_ms / 1000.0
            if i == count:
                end = now + wait_s
        if end is not None and (now >= end or len(rtts) == count):
            break
        try:
            while True:
                data, _ = s.recvfrom(2048)
                if len(data) >= 12 and data[:8] == magic:
                    (n,) = struct.unpack("!I", data[8:12])
                    if n in sent_at and n not in rtts:
                        rtts[n] = (time.monotonic() - sent_at[n]) * 1000.0
        except BlockingIOError:
            pass
        time.sleep(0.0005)
    got = sorted(rtts.values())
    lost = 100.0 * (count - len(got)) / count
    if not got:
        print(f"sent {count} answered 0 lost 100.0 %")
        return
    deciles = statistics.quantiles(got, n=10) if len(got) > 1 else [got[0]] * 9
    mdev = statistics.pstdev(got)
    print(f"sent {count} answered {len(got)} lost {lost:.1f} % median {statistics.median(got):.1f} ms "
          f"mdev {mdev:.1f} ms p10 {deciles[0]:.1f} ms p90 {deciles[-1]:.1f} ms")


if __name__ == "__main__":
    if sys.argv[1] == "echo":
        echo(int(sys.argv[2]))
    else:
        ping(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
             float(sys.argv[5]) if len(sys.argv) > 5 else 20.0,
             float(sys.argv[6]) if len(sys.argv) > 6 else 2.0)
