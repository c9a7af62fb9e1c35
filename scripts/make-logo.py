#!/usr/bin/env python3
"""Draws the program's logo (119 x 106, 8-bit RGBA PNG of 4008 bytes) into src/resources."""
import math, os, struct, sys, zlib

W, H, SIZE = 119, 106, 4008
PINK, GREEN = (0xEA, 0x33, 0xEB), (0x7D, 0xFB, 0x4C)

def pixel(x, y):
    # Nine rounded bars like the alert icon: rising, an exclamation mark, falling.
    pitch, bar = 13, 9
    i = (x - 1) // pitch
    if i < 0 or i > 8 or (x - 1) % pitch >= bar:
        return (0, 0, 0, 0)
    cx = 1 + i * pitch + (bar - 1) / 2
    step = 18
    top = {0: 88, 1: 70, 2: 52, 3: 34, 4: 4, 5: 34, 6: 52, 7: 70, 8: 88}[i]
    if i == 4:
        if 4 <= y <= 82 or 92 <= y <= 101:
            edge = 1.0 - max(0.0, abs(x - cx) - 3.5)
            return GREEN + (int(255 * max(0.0, min(1.0, edge))),)
        return (0, 0, 0, 0)
    if top <= y <= 101:
        edge = 1.0 - max(0.0, abs(x - cx) - 3.5)
        return PINK + (int(255 * max(0.0, min(1.0, edge))),)
    return (0, 0, 0, 0)

raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
body = chunk(b"IDAT", zlib.compress(raw, 9))
tail = chunk(b"IEND", b"")
used = len(head) + len(body) + len(tail) + 12 + len(b"Comment\x00")
if used > SIZE:
    sys.exit("logo too large: %d bytes" % used)
text = chunk(b"tEXt", b"Comment\x00" + b"quorvelControl".ljust(SIZE - used, b" "))
png = head + text + body + tail
assert len(png) == SIZE, len(png)
out = os.path.join(os.path.dirname(__file__), "..", "src", "resources", "quorvelLogo.png")
open(out, "wb").write(png)
print(out, len(png))
