"""Reads PNG files (8-bit grey, RGB, RGBA or palette; not interlaced) into RGB rows, so that
a picture from the browser's canvas and one from the native program can be compared pixel
for pixel whatever way each was stored."""

import struct
import zlib


def rgb(data):
    """(width, height, bytes of RGB triples) of the PNG in `data`."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        at += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0, "only 8-bit, non-interlaced pictures"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    bpp = {0: 1, 2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        if colour == 2:
            out += line
        elif colour == 6:
            for i in range(0, len(line), 4):
                out += line[i:i + 3]
        elif colour == 0:
            for v in line:
                out += bytes((v, v, v))
        else:
            for v in line:
                out += palette[3 * v:3 * v + 3]
    return w, h, bytes(out)


def differences(a, b):
    """How many pixels differ between two PNGs (None when their sizes differ)."""
    wa, ha, pa = rgb(a)
    wb, hb, pb = rgb(b)
    if (wa, ha) != (wb, hb):
        return None
    return sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])
