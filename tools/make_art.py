#!/usr/bin/env python3
"""Draws the launcher's default pictures (8-bit RGBA PNGs) with the standard
library only.

Writes into res/png/ (or the folder given as the only argument):
  155.png  1280 x 725 background; its alpha gives the window its shape
           (alpha >= 120 is inside), so edges are anti-aliased but the body
           is opaque
  131.png  27 x 27 minimise button
  137.png  39 x 39 close button
  160.png  256 x 256 icon (window icon, menu entry, desktop shortcut)

Run from the repository root; the results are committed. A publisher replaces
these files with their own art of the same sizes (docs/art.md).
"""
import math
import struct
import sys
import zlib

# Places the window's own widgets take (window coordinates, see docs/window.md).
PAGE = (524, 140, 1113, 623)           # the page view, left top right bottom
MINIMISE = (1033, 98, 1060, 125)
CLOSE = (1073, 95, 1112, 134)
PROGRESS = (523, 640, 1079, 648)
STATUS = (445, 637, 505, 654)

# The window's shape and its parts.
SHAPE = (140, 60, 1150, 680)
SHAPE_RADIUS = 22
HERO_RIGHT = 506                        # the picture column ends here
HEADER_BOTTOM = 134                     # the close circle ends at 133
FRAME = (518, 136, 1119, 627)           # a recessed frame round the page
FOOTER_TOP = 631
PLATE = (437, 633, 514, 659)            # the light plate under the status text
SLOT = (519, 637, 1083, 651)            # the groove the progress bar sits in

GOLD = (226, 190, 120)
INK = (16, 20, 34)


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


# --- small drawing helpers: signed distances and anti-aliased coverage ------

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def cover(distance):
    """Coverage of a pixel whose centre lies `distance` outside an edge."""
    return clamp(0.5 - distance)


def rounded_rect_distance(px, py, rect, r):
    left, top, right, bottom = rect
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - r, (bottom - top) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def noise(x, y):
    """A repeatable value in [0, 1) per integer cell."""
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) / 2 ** 32


# --- the picture: a moonlit mountain keep -----------------------------------

def ridge(u, base, waves):
    return base - sum(a * math.sin(f * u + p) for a, f, p in waves)


def scene(u, v, px_size, aspect):
    """The landscape at (u, v) in [0, 1]^2 of its frame; `px_size` is one pixel
    in v's units (for anti-aliasing), `aspect` the frame's height / width."""
    # Sky: deep night above, a cold glow at the horizon.
    sky = mix((10, 14, 38), (38, 52, 104), smoothstep(0.0, 0.55, v))
    sky = mix(sky, (120, 128, 170), smoothstep(0.42, 0.62, v) * 0.55)
    # Stars, sparse and faint, only high up.
    sx, sy = int(u / px_size * aspect), int(v / px_size)
    if v < 0.5 and noise(sx, sy) > 0.993:
        sky = mix(sky, (230, 235, 255), 0.8 * (1 - v / 0.5) * noise(sy, sx))
    # The moon with a soft halo (distances in v's units).
    mx, my, mr = 0.72, 0.36, 0.045
    d = math.hypot((u - mx) / aspect, v - my) - mr
    sky = mix(sky, (150, 160, 200), 0.35 * math.exp(-max(d, 0) / 0.06))
    moon = cover(d / px_size)
    crater = math.hypot((u - mx - 0.03) / aspect, v - my + 0.01) < 0.012
    colour = mix(sky, (236, 230, 206) if not crater else (214, 208, 190), moon)

    # Far range with snow on its crests.
    far = ridge(u, 0.56, [(0.06, 7.1, 0.4), (0.035, 17.0, 1.9), (0.015, 41.0, 0.2)])
    if v > far - px_size:
        t = cover((far - v) / px_size)
        rock = mix((70, 80, 124), (44, 52, 90), smoothstep(far, far + 0.25, v))
        snow = smoothstep(0.045, 0.0, v - far) * smoothstep(0.52, 0.45, far)
        colour = mix(colour, mix(rock, (206, 214, 236), snow * 0.8), t)

    # The keep on the near crest: a hall, two towers and their roofs.
    keep = 0.0
    base_v = 0.76
    for left, right, top in ((0.24, 0.27, 0.50), (0.27, 0.37, 0.57), (0.37, 0.395, 0.53)):
        if left <= u < right and top <= v < base_v:
            keep = 1.0
    for cx, top, half in ((0.255, 0.445, 0.022), (0.3825, 0.48, 0.02)):
        if top <= v < top + 0.055 and abs(u - cx) <= half * (v - top) / 0.055:
            keep = 1.0
    for left in (0.27, 0.29, 0.31, 0.33, 0.35):
        if left <= u < left + 0.01 and 0.555 <= v < 0.57:
            keep = 1.0
    window_lit = (0.30 <= u < 0.31 and 0.60 <= v < 0.625) or (
        0.252 <= u < 0.26 and 0.53 <= v < 0.55)
    if keep:
        colour = (250, 206, 120) if window_lit else (16, 20, 38)

    # Near hills, darker, with mist lying between the ranges.
    near = ridge(u, 0.74, [(0.04, 4.3, 2.2), (0.02, 13.0, 0.7), (0.008, 37.0, 1.1)])
    mist = smoothstep(near - 0.10, near, v) * smoothstep(near + 0.02, near - 0.01, v)
    colour = mix(colour, (150, 160, 196), 0.28 * mist)
    if v > near - px_size:
        t = cover((near - v) / px_size)
        colour = mix(colour, mix((30, 36, 66), (14, 18, 34), smoothstep(near, 1.0, v)), t)

    # Pines in front, darkest of all.
    for cx, top, half in ((0.06, 0.80, 0.05), (0.14, 0.85, 0.04), (0.85, 0.78, 0.06),
                          (0.94, 0.83, 0.045), (0.76, 0.88, 0.035), (0.52, 0.92, 0.03)):
        if v >= top:
            d = (abs(u - cx) - 1.6 * half * (v - top) / 0.2) / aspect
            colour = mix(colour, (8, 11, 22), cover(d / px_size))
    return colour


# --- the name, in a simple stroke alphabet ----------------------------------

# Strokes of each capital on a 0..4 (x) by 0..6 (y) grid.
GLYPHS = {
    "V": [((0, 0), (2, 6)), ((2, 6), (4, 0))],
    "A": [((0, 6), (2, 0)), ((2, 0), (4, 6)), ((0.8, 3.8), (3.2, 3.8))],
    "R": [((0, 6), (0, 0)), ((0, 0), (3, 0)), ((3, 0), (4, 1)), ((4, 1), (4, 2)),
          ((4, 2), (3, 3)), ((3, 3), (0, 3)), ((2, 3), (4, 6))],
    "N": [((0, 6), (0, 0)), ((0, 0), (4, 6)), ((4, 6), (4, 0))],
    "H": [((0, 0), (0, 6)), ((4, 0), (4, 6)), ((0, 3), (4, 3))],
    "O": [((1, 0), (3, 0)), ((3, 0), (4, 1)), ((4, 1), (4, 5)), ((4, 5), (3, 6)),
          ((3, 6), (1, 6)), ((1, 6), (0, 5)), ((0, 5), (0, 1)), ((0, 1), (1, 0))],
    "L": [((0, 0), (0, 6)), ((0, 6), (4, 6))],
    "M": [((0, 6), (0, 0)), ((0, 0), (2, 3.5)), ((2, 3.5), (4, 0)), ((4, 0), (4, 6))],
}


def text_segments(text, left, top, height, gap):
    scale = height / 6
    segs, x = [], left
    for ch in text:
        for (ax, ay), (bx, by) in GLYPHS[ch]:
            segs.append((x + ax * scale, top + ay * scale, x + bx * scale, top + by * scale))
        x += 4 * scale + gap
    return segs, x - gap


def text_distance(px, py, segs):
    return min(segment_distance(px, py, *s) for s in segs)


TITLE_HEIGHT = 30
TITLE_SEGS, _title_right = text_segments("VARNHOLM", 0, 0, TITLE_HEIGHT, 11)
TITLE_LEFT = round((SHAPE[0] + HERO_RIGHT) / 2 - _title_right / 2)
TITLE_TOP = 104
TITLE_SEGS = [(ax + TITLE_LEFT, ay + TITLE_TOP, bx + TITLE_LEFT, by + TITLE_TOP)
              for ax, ay, bx, by in TITLE_SEGS]
TITLE_BOX = (TITLE_LEFT - 8, TITLE_TOP - 8, TITLE_LEFT + _title_right + 8,
             TITLE_TOP + TITLE_HEIGHT + 10)
TITLE_STROKE = 2.6


def title(px, py, colour):
    """Draws the name, gold with a dark shadow, over `colour`."""
    left, top, right, bottom = TITLE_BOX
    if not (left <= px < right and top <= py < bottom):
        return colour
    shadow = cover(text_distance(px - 1.5, py - 2, TITLE_SEGS) - TITLE_STROKE - 0.8)
    colour = mix(colour, (4, 6, 14), 0.7 * shadow)
    ink = cover(text_distance(px, py, TITLE_SEGS) - TITLE_STROKE)
    gold = mix((252, 226, 160), (198, 150, 72), clamp((py - TITLE_TOP) / TITLE_HEIGHT))
    return mix(colour, gold, ink)


def ornament(px, py, colour):
    """A thin rule with a diamond under the name."""
    cy = TITLE_TOP + TITLE_HEIGHT + 22
    cx = (SHAPE[0] + HERO_RIGHT) / 2
    d = abs(px - cx) + abs(py - cy) - 5
    line = abs(py - cy) - 0.5 if 12 < abs(px - cx) < 110 else 9
    fade = 1 - clamp((abs(px - cx) - 12) / 98)
    colour = mix(colour, GOLD, cover(d) * 0.9)
    return mix(colour, GOLD, cover(line) * 0.75 * fade)


# --- the window background --------------------------------------------------

def background(x, y):
    px, py = x + 0.5, y + 0.5
    outer = rounded_rect_distance(px, py, SHAPE, SHAPE_RADIUS)
    alpha = cover(outer)
    if alpha <= 0:
        return (0, 0, 0, 0)

    if py >= FOOTER_TOP:
        # Footer across the whole window: status plate and progress groove.
        colour = mix((26, 31, 50), (16, 19, 32), (py - FOOTER_TOP) / (SHAPE[3] - FOOTER_TOP))
        colour = mix(colour, GOLD, 0.35 * cover(abs(py - FOOTER_TOP - 0.5) - 0.5))
        slot = rounded_rect_distance(px, py, SLOT, 7)
        colour = mix(colour, (8, 10, 18), cover(slot))
        colour = mix(colour, (90, 110, 150), 0.6 * cover(abs(slot + 0.5) - 0.5))
        plate = rounded_rect_distance(px, py, PLATE, 8)
        face = mix((240, 233, 214), (214, 204, 180), (py - PLATE[1]) / (PLATE[3] - PLATE[1]))
        colour = mix(colour, face, cover(plate))
        colour = mix(colour, (150, 120, 70), cover(abs(plate + 0.5) - 0.5))
    elif px < HERO_RIGHT:
        # The picture column with the game's name.
        u = (px - SHAPE[0]) / (HERO_RIGHT - SHAPE[0])
        v = (py - SHAPE[1]) / (FOOTER_TOP - SHAPE[1])
        colour = scene(u, v, 1 / (FOOTER_TOP - SHAPE[1]),
                       (FOOTER_TOP - SHAPE[1]) / (HERO_RIGHT - SHAPE[0]))
        colour = mix(colour, (10, 14, 30), 0.55 * smoothstep(0.25, 0.0, v))  # for the name
        colour = title(px, py, colour)
        colour = ornament(px, py, colour)
        # A rule between the picture and the page side.
        colour = mix(colour, GOLD, 0.5 * cover(abs(px - HERO_RIGHT + 0.5) - 0.5))
    else:
        # The page side: a header for the buttons, a recessed frame for the page.
        t = (py - SHAPE[1]) / (FOOTER_TOP - SHAPE[1])
        colour = mix((30, 36, 58), (20, 24, 40), t)
        if py < HEADER_BOTTOM:
            colour = mix((40, 48, 76), (30, 36, 58), (py - SHAPE[1]) / (HEADER_BOTTOM - SHAPE[1]))
        frame = rounded_rect_distance(px, py, FRAME, 5)
        colour = mix(colour, (8, 10, 18), cover(frame))
        colour = mix(colour, mix(GOLD, (30, 36, 58), 0.35), cover(abs(frame + 0.5) - 0.5))

    # A fine light edge just inside the outline: a bevel, and the soft edge.
    rim = cover(abs(outer + 1.5) - 0.6)
    colour = mix(colour, (150, 160, 190), 0.35 * rim)
    return tuple(int(clamp(c, 0, 255)) for c in colour) + (int(round(255 * alpha)),)


# --- the buttons and the icon -----------------------------------------------

def round_button(size, face_top, face_bottom, mark):
    """A round button: gradient face, gold ring, white mark."""
    c = size / 2
    r = c - 0.75

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        d = math.hypot(px - c, py - c) - r
        a = cover(d)
        if a <= 0:
            return (0, 0, 0, 0)
        colour = mix(face_top, face_bottom, py / size)
        colour = mix(colour, (255, 255, 255), 0.18 * smoothstep(c, 0, py) * smoothstep(0, -r, d))
        colour = mix(colour, GOLD, cover(abs(d + 1.0) - 0.7))
        colour = mix(colour, (255, 255, 255), mark(px, py))
        return tuple(int(clamp(v, 0, 255)) for v in colour) + (int(round(255 * a)),)

    return pixel


def minimise_mark(px, py):
    return cover(segment_distance(px, py, 8.5, 16.0, 18.5, 16.0) - 1.2)


def close_mark(px, py):
    a, b = 13.0, 26.0
    d = min(segment_distance(px, py, a, a, b, b), segment_distance(px, py, a, b, b, a))
    return cover(d - 1.4)


ICON_SIZE = 256


def icon(x, y):
    px, py = x + 0.5, y + 0.5
    box = (8, 8, ICON_SIZE - 8, ICON_SIZE - 8)
    d = rounded_rect_distance(px, py, box, 44)
    a = cover(d)
    if a <= 0:
        return (0, 0, 0, 0)
    u = (px - box[0]) / (box[2] - box[0])
    v = (py - box[1]) / (box[3] - box[1])
    colour = scene(u, 0.1 + v * 0.9, 0.9 / (box[3] - box[1]), 0.9)
    # A bold gold "V" over the picture, with a shadow.
    segs = [(78, 70, 128, 196), (128, 196, 178, 70)]
    dist = min(segment_distance(px - 3, py - 4, *s) for s in segs) - 15
    colour = mix(colour, (4, 6, 14), 0.6 * cover(dist))
    dist = min(segment_distance(px, py, *s) for s in segs) - 14
    gold = mix((252, 226, 160), (196, 146, 66), clamp((py - 70) / 126))
    colour = mix(colour, gold, cover(dist))
    colour = mix(colour, GOLD, 0.8 * cover(abs(d + 2.0) - 1.2))
    return tuple(int(clamp(c, 0, 255)) for c in colour) + (int(round(255 * a)),)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "res/png"
    write_png(f"{out}/155.png", 1280, 725, background)
    write_png(f"{out}/131.png", 27, 27,
              round_button(27, (52, 74, 134), (28, 38, 78), minimise_mark))
    write_png(f"{out}/137.png", 39, 39,
              round_button(39, (196, 70, 62), (122, 30, 34), close_mark))
    write_png(f"{out}/160.png", ICON_SIZE, ICON_SIZE, icon)


if __name__ == "__main__":
    main()
