"""A station of no game on the loopback segment: it listens to the game's socket and sends
well-formed datagrams from a node address of its own.

  stranger.py SOCKET values  random tokens (1..17) and values, ten a second
  stranger.py SOCKET alive   a keep-alive once a second

from a second and a half after it heard the join share player 1's computer-ships setting
(the roster stands by then).

Its datagrams carry the game number the stations' own carry, so that the stand-in lets them
through to the game as it would a real station's of that game: what keeps them out must be the
game's own checks. It runs until it is stopped and prints one line per datagram it sent."""
import os
import random
import socket
import struct
import sys
import time

port = int(sys.argv[1])
mode = sys.argv[2]
group = "239.255.134.156"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", port))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton("127.0.0.1"))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
s.settimeout(0.05)
node = bytes([0x02]) + os.urandom(5)
rng = random.Random(20)
sequence = rng.randint(0, 2**31)
game = 0  # the game number heard on the stations' datagrams


def send(token, value1, value2):
    global sequence
    head = struct.pack(">HHBB", 0xFFFF, 33, 0, 0) + bytes(4) + b"\xff" * 6 + struct.pack(">H", port)
    head += bytes(4) + node + struct.pack(">H", port)
    envelope = b"IPX2" + node + struct.pack(">II", game, sequence)
    s.sendto(envelope + head + bytes([token, value1, value2]), (group, port))
    sequence = (sequence + 1) & 0xFFFFFFFF
    print("sent", token, value1, value2, flush=True)


step = 1.0 if mode == "alive" else 0.1
next_send = None
while True:
    try:
        data, _ = s.recvfrom(2048)
    except socket.timeout:
        data = b""
    # The ring's broadcast of player 1's setting (first value 6) ends the join.
    # The envelope: magic, node, game number, sequence number, then the game's 33 bytes.
    if len(data) == 51 and data[:4] == b"IPX2" and data[4:10] != node:
        game = game or struct.unpack(">I", data[10:14])[0]
        if 1 <= data[48] <= 16 and data[49] == 6 and next_send is None:
            next_send = time.time() + 1.5
    if next_send is not None and time.time() >= next_send:
        if mode == "alive":
            send(0, 0, 0)
        else:
            send(rng.randint(1, 17), rng.randint(0, 255), rng.randint(0, 255))
        next_send += step
