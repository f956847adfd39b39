#!/usr/bin/env python3
"""Draws the launcher's pictures (8-bit RGBA PNGs) with the standard library only.

Writes res/png/155.png (1280 x 725 background whose alpha gives the window its
shape), 131.png (27 x 27 minimise), 137.png (39 x 39 close) and 160.png (icon).
Run from the repository root; the results are committed.
"""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(v)))


def rounded_inside(x, y, left, top, right, bottom, r):
    """Signed coverage-free test: is (x, y) inside the rounded rectangle?"""
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + r), right - 1 - r)
    cy = min(max(y, top + r), bottom - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def background(x, y):
    # The window: a framed panel from (480, 80) to (1140, 670) with rounded
    # corners, a banner tab above it on the left, and a soft shadow cut away.
    inside_panel = rounded_inside(x, y, 480, 80, 1140, 670, 28)
    inside_tab = rounded_inside(x, y, 180, 150, 520, 600, 40)
    # A light plate under the status text (black text, left of the bar).
    inside_plate = rounded_inside(x, y, 425, 626, 516, 668, 12)
    if not (inside_panel or inside_tab or inside_plate):
        return (0, 0, 0, 0)
    if inside_plate:
        return (206, 220, 238, 255)
    if inside_tab and not inside_panel:
        # Deep blue banner with diagonal stripes.
        stripe = 18 if ((x + y) // 24) % 2 == 0 else 0
        t = (y - 150) / 450
        return (clamp(20 + stripe), clamp(40 + 30 * t + stripe), clamp(90 + 60 * t + stripe), 255)
    # Panel: vertical gradient, lighter frame around the page area.
    t = (y - 80) / 590
    r, g, b = 24 + 10 * t, 32 + 14 * t, 52 + 30 * t
    in_page_frame = 516 <= x < 1121 and 132 <= y < 631
    if in_page_frame and not (524 <= x < 1113 and 140 <= y < 623):
        r, g, b = 120, 170, 220
    # Title band with the bar region below.
    if 80 <= y < 132:
        r, g, b = r + 16, g + 20, b + 28
    return (clamp(r), clamp(g), clamp(b), 255)


def minimise(x, y):
    d = math.hypot(x - 13, y - 13)
    if d > 13:
        return (0, 0, 0, 0)
    if 7 <= x <= 19 and 16 <= y <= 18:
        return (255, 255, 255, 255)
    return (60, 90, 140, 230)


def close(x, y):
    d = math.hypot(x - 19, y - 19)
    if d > 19:
        return (0, 0, 0, 0)
    u, v = x - 19, y - 19
    if abs(u - v) <= 1.5 and abs(u) <= 9 or abs(u + v) <= 1.5 and abs(u) <= 9:
        return (255, 255, 255, 255)
    return (170, 50, 50, 230)


def icon(x, y):
    if not rounded_inside(x, y, 0, 0, 64, 64, 12):
        return (0, 0, 0, 0)
    # A stylised "V".
    u = abs(x - 32)
    on_v = 12 <= y <= 52 and abs(u - (52 - y) * 0.45) <= 4
    return (250, 220, 120, 255) if on_v else (30, 50, 100, 255)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "res/png"
    write_png(f"{out}/155.png", 1280, 725, background)
    write_png(f"{out}/131.png", 27, 27, minimise)
    write_png(f"{out}/137.png", 39, 39, close)
    write_png(f"{out}/160.png", 64, 64, icon)


if __name__ == "__main__":
    main()
