#!/usr/bin/env python3
"""Draws the small pictures of the dictionary view's pages into resources/.

  problem.png   the no-result page's sign: an orange disc with a white "!"
  ic_import.png the menus' import item: a dark grey arrow down into an open tray

Both are 20 x 20 pixels, RGBA, edges smoothed by 4 x 4 supersampling.

The pictures are drawn from simple shapes in code and written with zlib
only, so re-running gives the same bytes.

Usage: tools/gen_ui_images.py   (from the repository root)
"""
import os
import struct
import zlib

SIZE = 20
SUPERSAMPLE = 4
DISC = (0xE8, 0x8A, 0x1E)   # orange
MARK = (0xFF, 0xFF, 0xFF)   # white


def inside_disc(x, y):
    c = SIZE / 2
    r = SIZE / 2 - 0.5
    return (x - c) ** 2 + (y - c) ** 2 <= r * r


def inside_mark(x, y):
    # The bar of the "!" and its dot, centred.
    c = SIZE / 2
    bar = abs(x - c) <= 1.25 and 4.0 <= y <= 12.0
    dot = (x - c) ** 2 + (y - 14.75) ** 2 <= 1.4 ** 2
    return bar or dot


def inside_import(x, y):
    # A shaft and a head pointing down, over a tray open at the top.
    c = SIZE / 2
    shaft = abs(x - c) <= 1.25 and 2.0 <= y <= 9.5
    head = 8.0 <= y <= 13.0 and abs(x - c) <= (13.0 - y) * 1.1
    tray_floor = 3.0 <= x <= SIZE - 3.0 and 16.0 <= y <= 18.0
    tray_sides = (3.0 <= x <= 5.0 or SIZE - 5.0 <= x <= SIZE - 3.0) and 12.0 <= y <= 18.0
    return shaft or head or tray_floor or tray_sides


def import_pixel(px, py):
    n = SUPERSAMPLE
    hits = 0
    for sy in range(n):
        for sx in range(n):
            if inside_import(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                hits += 1
    return INK + (round(hits / (n * n) * 255),)


INK = (0x44, 0x44, 0x44)   # dark grey


def pixel(px, py):
    disc = mark = 0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = px + (sx + 0.5) / n
            y = py + (sy + 0.5) / n
            if inside_disc(x, y):
                disc += 1
                if inside_mark(x, y):
                    mark += 1
    total = n * n
    alpha = disc / total
    if disc == 0:
        return (0, 0, 0, 0)
    t = mark / disc
    rgb = tuple(round(DISC[i] * (1 - t) + MARK[i] * t) for i in range(3))
    return rgb + (round(alpha * 255),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    for name, shade in (("problem.png", pixel), ("ic_import.png", import_pixel)):
        rows = [[shade(x, y) for x in range(SIZE)] for y in range(SIZE)]
        path = os.path.join("resources", name)
        with open(path, "wb") as f:
            f.write(png(SIZE, SIZE, rows))
        print("wrote", path)


if __name__ == "__main__":
    main()
