#!/usr/bin/env python3
"""Looks at the game's PNG screenshots for the end-to-end tests.

  screen.py lit FILE X0 Y0 X1 Y1            how many pixels of the rectangle are not black
  screen.py diff FILE1 FILE2 X0 Y0 X1 Y1     in how many pixels the rectangles differ
  screen.py text FILE X0 Y0 X1 Y1           how many pixels of white text the rectangle holds
  screen.py textdiff FILE1 FILE2 X0 Y0 X1 Y1
                                            in how many pixels the white text of the two
                                            rectangles differs

White text is drawn in pure white; so is the brightest kind of star, but a star is a lone
dot, and one that happens to touch a letter changes a pixel or two, never a whole letter.
"""
import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    pos, idat, w, h, bpp, palette = 8, b"", 0, 0, 3, []
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 3, 6), (depth, colour)
            bpp = {2: 3, 3: 1, 6: 4}[colour]
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, n, 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, rows, prev, stride = zlib.decompress(idat), [], bytearray(w * bpp), w * bpp
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth][f]) & 255
        rows.append(line)
        prev = line
    if colour == 3:  # an indexed picture is handed on as RGB
        return w, h, 3, [bytearray(b"".join(palette[i] for i in r)) for r in rows]
    return w, h, bpp, rows


def box(args):
    return [int(v) for v in args]


def cells(path, x0, y0, x1, y1):
    w, h, bpp, rows = pixels(path)
    for y in range(y0, min(y1, h - 1) + 1):
        for x in range(x0, min(x1, w - 1) + 1):
            yield x, y, bytes(rows[y][x * bpp:x * bpp + 3])


def text(path, x0, y0, x1, y1):
    white = {(x, y) for x, y, c in cells(path, x0 - 1, y0 - 1, x1 + 1, y1 + 1) if c == b"\xff\xff\xff"}
    return {(x, y) for x, y in white if x0 <= x <= x1 and y0 <= y <= y1 and
            any((x + dx, y + dy) in white for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}


def main():
    what = sys.argv[1]
    if what == "lit":
        print(sum(1 for _, _, c in cells(sys.argv[2], *box(sys.argv[3:7])) if any(c)))
    elif what == "diff":
        r = box(sys.argv[4:8])
        print(sum(1 for p, q in zip(cells(sys.argv[2], *r), cells(sys.argv[3], *r)) if p != q))
    elif what == "text":
        print(len(text(sys.argv[2], *box(sys.argv[3:7]))))
    elif what == "textdiff":
        r = box(sys.argv[4:8])
        print(len(text(sys.argv[2], *r) ^ text(sys.argv[3], *r)))
    else:
        sys.exit("unknown: " + what)


if __name__ == "__main__":
    main()
