#!/usr/bin/env python3
"""Draws the national flag sprites (resources/Sprite/NationalFlag) and their index list FLAGS.md.

A flag index is a position in the flag list, and the list is the folder's PNG files in file-name
order. Players store their index, and some indices are fixed in the game's code (19 Korea, 20 Japan,
21 China, 25 Taiwan, 1 India, 61 Pakistan, 66 Bangladesh, 75 Nepal, the Spanish-speaking group 2-10
and the English-speaking group 11-18). So every file is named after its index ("019_KR.png"), and a
flag is only ever added at the end of FLAGS below: inserting or removing one would change what
every stored index means.

The designs are simplified to read at 48 x 32 pixels (coats of arms become blobs, stars of a
canton become dots). Each design is a list of layers (shape, colour) painted in order onto a
transparent canvas, sampled 4 x 4 times per pixel for smooth edges.

Usage:
    tools/make_flags.py            write every PNG and FLAGS.md, remove PNGs not in the list
    tools/make_flags.py --check    exit 1 when the folder differs from what would be written

Standard library only (zlib and struct write the PNG), so it runs on any python3.
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 48, 32
SAMPLES = 4  # per axis, per pixel

# Drawing space: y from 0 (top) to 1 (bottom), x from 0 (hoist) to ASPECT (fly).
ASPECT = WIDTH / HEIGHT

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Sprite", "NationalFlag")


# ---- colours ------------------------------------------------------------------------------------

def rgb(hex_text):
    v = int(hex_text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, 255)


WHITE = rgb("FFFFFF")
BLACK = rgb("000000")


# ---- shapes: predicates over (x, y) -------------------------------------------------------------

def everywhere(x, y):
    return True


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    r2 = r * r
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r2


def ring(cx, cy, r_out, r_in):
    o2, i2 = r_out * r_out, r_in * r_in
    return lambda x, y: i2 <= (x - cx) ** 2 + (y - cy) ** 2 <= o2


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def crescent(cx, cy, r, dx, dy, r_cut):
    return minus(circle(cx, cy, r), circle(cx + dx, cy + dy, r_cut))


def polygon(points):
    """Even-odd fill of a closed polygon."""
    pts = list(points)

    def inside(x, y):
        hit = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    return inside


def star_points(cx, cy, r, n=5, inner=0.381966, angle=-90.0):
    """A regular star's outline; angle is the direction of the first point (degrees, -90 = up)."""
    pts = []
    for k in range(2 * n):
        radius = r if k % 2 == 0 else r * inner
        a = math.radians(angle) + k * math.pi / n
        pts.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return pts


def star(cx, cy, r, n=5, inner=0.381966, angle=-90.0):
    return polygon(star_points(cx, cy, r, n, inner, angle))


def star_towards(cx, cy, r, tx, ty):
    """A five-pointed star with one point aimed at (tx, ty)."""
    return star(cx, cy, r, angle=math.degrees(math.atan2(ty - cy, tx - cx)))


def sun(cx, cy, r, rays=12):
    return star(cx, cy, r, n=rays, inner=0.62)


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def stroke(segments, half_width):
    """Lines of the given half width along the segments ((ax, ay, bx, by), ...)."""
    return lambda x, y: any(segment_distance(x, y, *s) <= half_width for s in segments)


def line_band(ax, ay, bx, by, half_width):
    """A band along the infinite line through a and b."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    return lambda x, y: abs((x - ax) * dy - (y - ay) * dx) / length <= half_width


def clip(shape, area):
    return lambda x, y: area(x, y) and shape(x, y)


def rotated(shape, cx, cy, degrees):
    """The shape turned by degrees about (cx, cy) (clockwise on screen, since y points down)."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def inside(x, y):
        ux, uy = x - cx, y - cy
        return shape(cx + ux * c + uy * s, cy - ux * s + uy * c)

    return inside


def inset_polygon(points, border):
    """Inside the polygon and at least border away from its edges."""
    fill = polygon(points)
    edges = [(points[i][0], points[i][1], points[(i + 1) % len(points)][0], points[(i + 1) % len(points)][1])
             for i in range(len(points))]
    return lambda x, y: fill(x, y) and all(segment_distance(x, y, *e) >= border for e in edges)


# ---- layouts ------------------------------------------------------------------------------------

def hbands(colors, weights=None):
    weights = weights or [1] * len(colors)
    total, y, layers = float(sum(weights)), 0.0, []
    for i, (color, weight) in enumerate(zip(colors, weights)):
        h = weight / total
        # The last band runs on past the edge so rounding leaves no unpainted sliver.
        layers.append((rect(-1, y if i else -1, 9, y + h if i < len(colors) - 1 else 9), color))
        y += h
    return layers


def vbands(colors, weights=None):
    weights = weights or [1] * len(colors)
    total, x, layers = float(sum(weights)), 0.0, []
    for i, (color, weight) in enumerate(zip(colors, weights)):
        w = ASPECT * weight / total
        layers.append((rect(x if i else -1, -1, x + w if i < len(colors) - 1 else 9, 9), color))
        x += w
    return layers


def stripes(count, first, second):
    return hbands([first if i % 2 == 0 else second for i in range(count)])


def nordic(field, cross, border=None, x=0.56, half=0.09, border_half=0.15):
    layers = [(everywhere, field)]
    if border:
        layers.append((union(rect(x - border_half, -1, x + border_half, 9), rect(-1, 0.5 - border_half, 9, 0.5 + border_half)), border))
    layers.append((union(rect(x - half, -1, x + half, 9), rect(-1, 0.5 - half, 9, 0.5 + half)), cross))
    return layers


def union_jack(x0, y0, x1, y1):
    """The Union Flag inside a rectangle (the whole UK flag, or a canton)."""
    h = y1 - y0
    area = rect(x0, y0, x1, y1)
    blue, red = rgb("012169"), rgb("C8102E")
    diagonals = [(x0, y0, x1, y1), (x0, y1, x1, y0)]
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return [
        (area, blue),
        (clip(union(*(line_band(*d, 0.1 * h) for d in diagonals)), area), WHITE),
        (clip(union(*(line_band(*d, 0.035 * h) for d in diagonals)), area), red),
        (clip(union(rect(cx - h / 6, y0, cx + h / 6, y1), rect(x0, cy - h / 6, x1, cy + h / 6)), area), WHITE),
        (clip(union(rect(cx - h / 10, y0, cx + h / 10, y1), rect(x0, cy - h / 10, x1, cy + h / 10)), area), red),
    ]


# ---- the designs --------------------------------------------------------------------------------

def default_flag():
    # Neutral: a plain globe on white, so a new player's flag names no country.
    grey, light = rgb("8A94A6"), rgb("D5DAE3")
    return [
        (everywhere, light),
        (rect(0.06, 0.09, ASPECT - 0.06, 0.91), WHITE),
        (ring(0.75, 0.5, 0.3, 0.25), grey),
        (clip(union(rect(0.725, 0.2, 0.775, 0.8), rect(0.45, 0.475, 1.05, 0.525),
                    minus(ellipse(0.75, 0.5, 0.14, 0.3), ellipse(0.75, 0.5, 0.09, 0.3))), circle(0.75, 0.5, 0.25)), grey),
    ]


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def india():
    navy = rgb("000080")
    spokes = [(0.75, 0.5, 0.75 + 0.12 * math.cos(k * math.pi / 6), 0.5 + 0.12 * math.sin(k * math.pi / 6)) for k in range(12)]
    return hbands([rgb("FF9933"), WHITE, rgb("138808")]) + [
        (ring(0.75, 0.5, 0.14, 0.11), navy),
        (stroke(spokes, 0.012), navy),
    ]


def spain():
    red, gold = rgb("AA151B"), rgb("F1BF00")
    return hbands([red, gold, red], [1, 2, 1]) + [
        (rect(0.36, 0.36, 0.5, 0.62), red),
        (rect(0.38, 0.38, 0.48, 0.5), gold),
    ]


def mexico():
    return vbands([rgb("006847"), WHITE, rgb("CE1126")]) + [
        (minus(ellipse(0.75, 0.55, 0.13, 0.1), ellipse(0.75, 0.49, 0.12, 0.09)), rgb("006847")),
        (ellipse(0.75, 0.45, 0.07, 0.09), rgb("8C5A2B")),
    ]


def argentina():
    sky, gold = rgb("74ACDF"), rgb("F6B40E")
    return hbands([sky, WHITE, sky]) + [(sun(0.75, 0.5, 0.13, 16), gold), (circle(0.75, 0.5, 0.07), gold)]


def colombia():
    return hbands([rgb("FCD116"), rgb("003893"), rgb("CE1126")], [2, 1, 1])


def chile():
    blue, red = rgb("0039A6"), rgb("D52B1E")
    return [(everywhere, WHITE), (rect(-1, 0.5, 9, 9), red), (rect(-1, -1, 0.5, 0.5), blue), (star(0.25, 0.25, 0.13), WHITE)]


def peru():
    red = rgb("D91023")
    return vbands([red, WHITE, red])


def venezuela():
    dots = [(0.75 + 0.26 * math.cos(math.radians(a)), 0.62 + 0.26 * math.sin(math.radians(a))) for a in range(-160, -15, 20)]
    return hbands([rgb("FFCC00"), rgb("00247D"), rgb("CF142B")]) + [(union(*(circle(x, y, 0.03) for x, y in dots)), WHITE)]


def cuba():
    blue, red = rgb("002A8F"), rgb("CB1515")
    return stripes(5, blue, WHITE) + [(polygon([(0, 0), (0.866, 0.5), (0, 1)]), red), (star(0.3, 0.5, 0.12), WHITE)]


def uruguay():
    blue, gold = rgb("0038A8"), rgb("FCD116")
    return stripes(9, WHITE, blue) + [
        (rect(-1, -1, 0.56, 5 / 9), WHITE),
        (sun(0.28, 0.28, 0.17, 16), gold),
        (circle(0.28, 0.28, 0.08), gold),
    ]


def united_states():
    red, blue = rgb("B22234"), rgb("3C3B6E")
    dots = [(0.06 + 0.11 * i + (0.055 if j % 2 else 0), 0.05 + 0.1 * j) for j in range(5) for i in range(5 if j % 2 == 0 else 4)]
    return stripes(13, red, WHITE) + [
        (rect(-1, -1, 0.6, 7 / 13), blue),
        (union(*(circle(x, y, 0.022) for x, y in dots)), WHITE),
    ]


def united_kingdom():
    return union_jack(0, 0, ASPECT, 1)


MAPLE_RIGHT = [(0.0, -1.0), (0.13, -0.74), (0.27, -0.8), (0.2, -0.36), (0.42, -0.6), (0.47, -0.48),
               (0.72, -0.54), (0.63, -0.28), (0.75, -0.22), (0.38, 0.1), (0.44, 0.26), (0.05, 0.2),
               (0.05, 0.58)]


def maple_leaf(cx, cy, size):
    right = [(cx + size * x, cy + size * y) for x, y in MAPLE_RIGHT]
    left = [(cx - size * x, cy + size * y) for x, y in reversed(MAPLE_RIGHT)]
    return polygon(right + left)


def canada():
    red = rgb("D52B1E")
    return vbands([red, WHITE, red], [1, 2, 1]) + [(maple_leaf(0.75, 0.47, 0.36), red)]


def australia():
    stars = [(1.125, 0.22, 0.07), (0.95, 0.46, 0.07), (1.3, 0.4, 0.07), (1.125, 0.82, 0.07), (1.2, 0.58, 0.04)]
    return [(everywhere, rgb("012169"))] + union_jack(0, 0, 0.75, 0.5) + [
        (star(0.375, 0.75, 0.14, n=7, inner=0.45), WHITE),
        (union(*(star(x, y, r, n=7, inner=0.45) for x, y, r in stars)), WHITE),
    ]


def new_zealand():
    stars = [(1.125, 0.2), (0.95, 0.45), (1.3, 0.38), (1.125, 0.8)]
    return [(everywhere, rgb("012169"))] + union_jack(0, 0, 0.75, 0.5) + [
        (union(*(star(x, y, 0.1) for x, y in stars)), WHITE),
        (union(*(star(x, y, 0.07) for x, y in stars)), rgb("C8102E")),
    ]


def ireland():
    return vbands([rgb("169B62"), WHITE, rgb("FF883E")])


def south_africa():
    green, gold, red, blue = rgb("007749"), rgb("FFB81C"), rgb("E03C31"), rgb("001489")
    junction = (0.55, 0.5)
    y_arms = [(0, 0, *junction), (0, 1, *junction), (junction[0], 0.5, ASPECT + 1, 0.5)]
    return [
        (rect(-1, -1, 9, 0.5), red),
        (rect(-1, 0.5, 9, 9), blue),
        (stroke(y_arms, 0.17), WHITE),
        (stroke(y_arms, 0.1), green),
        (polygon([(0, 0.14), (0.43, 0.5), (0, 0.86)]), gold),
        (polygon([(0, 0.22), (0.33, 0.5), (0, 0.78)]), BLACK),
    ]


def jamaica():
    green, gold = rgb("009B3A"), rgb("FED100")
    sides = lambda x, y: abs((x - 0.75) / 0.75) > abs((y - 0.5) / 0.5)
    return [
        (everywhere, green),
        (sides, BLACK),
        (union(line_band(0, 0, ASPECT, 1, 0.08), line_band(0, 1, ASPECT, 0, 0.08)), gold),
    ]


def korea():
    red, blue = rgb("CD2E3A"), rgb("0047A0")
    tilt = math.degrees(math.atan2(1, ASPECT))  # the flag's diagonal

    # Upright taegeuk (red above, blue below, the small circles along the horizontal), then tilted.
    def taegeuk_red(x, y):
        dx, dy = x - 0.75, y - 0.5
        if dx * dx + dy * dy > 0.25 ** 2:
            return False
        if (dx + 0.125) ** 2 + dy * dy <= 0.125 ** 2:
            return True
        if (dx - 0.125) ** 2 + dy * dy <= 0.125 ** 2:
            return False
        return dy < 0

    def trigram(along, broken_bars):
        # Three bars across the diagonal at `along` from the centre (negative: towards top left).
        shapes = []
        for k, broken in enumerate(broken_bars):
            a0 = along + (k - 1) * 0.065 - 0.022
            bar = rect(0.75 + a0, 0.5 - 0.1, 0.75 + a0 + 0.044, 0.5 + 0.1)
            if broken:
                bar = minus(bar, rect(-1, 0.5 - 0.015, 9, 0.5 + 0.015))
            shapes.append(bar)
        return union(*shapes)

    circle_area = circle(0.75, 0.5, 0.25)
    return [
        (everywhere, WHITE),
        (rotated(circle_area, 0.75, 0.5, tilt), blue),
        (rotated(taegeuk_red, 0.75, 0.5, tilt), red),
        (rotated(union(trigram(-0.45, [False] * 3), trigram(0.45, [True] * 3)), 0.75, 0.5, tilt), BLACK),
        (rotated(union(trigram(-0.45, [False, True, False]), trigram(0.45, [True, False, True])), 0.75, 0.5, -tilt), BLACK),
    ]


def japan():
    return [(everywhere, WHITE), (circle(0.75, 0.5, 0.3), rgb("BC002D"))]


def china():
    red, gold = rgb("EE1C25"), rgb("FFFF00")
    small = [(0.5, 0.1), (0.6, 0.2), (0.6, 0.35), (0.5, 0.45)]
    return [
        (everywhere, red),
        (star(0.25, 0.25, 0.15), gold),
        (union(*(star_towards(x, y, 0.05, 0.25, 0.25) for x, y in small)), gold),
    ]


def vietnam():
    return [(everywhere, rgb("DA251D")), (star(0.75, 0.52, 0.3), rgb("FFFF00"))]


def thailand():
    red, blue = rgb("A51931"), rgb("2D2A4A")
    return hbands([red, WHITE, blue, WHITE, red], [1, 1, 2, 1, 1])


def indonesia():
    return hbands([rgb("CE1126"), WHITE])


def taiwan():
    blue = rgb("000095")
    return [
        (everywhere, rgb("FE0000")),
        (rect(-1, -1, 0.75, 0.5), blue),
        (sun(0.375, 0.25, 0.19), WHITE),
        (circle(0.375, 0.25, 0.1), blue),
        (circle(0.375, 0.25, 0.085), WHITE),
    ]


def philippines():
    gold = rgb("FCD116")
    return hbands([rgb("0038A8"), rgb("CE1126")]) + [
        (polygon([(0, 0), (0.866, 0.5), (0, 1)]), WHITE),
        (sun(0.29, 0.5, 0.13, 8), gold),
        (circle(0.29, 0.5, 0.06), gold),
        (union(star(0.08, 0.11, 0.05), star(0.08, 0.89, 0.05), star(0.74, 0.5, 0.05)), gold),
    ]


def malaysia():
    gold = rgb("FFCC00")
    return stripes(14, rgb("CC0001"), WHITE) + [
        (rect(-1, -1, 0.75, 8 / 14), rgb("010066")),
        (crescent(0.28, 0.285, 0.19, 0.06, 0, 0.16), gold),
        (star(0.52, 0.285, 0.13, n=14, inner=0.45), gold),
    ]


def singapore():
    dots = [(0.42 + 0.09 * math.cos(math.radians(-90 + 72 * k)), 0.25 + 0.09 * math.sin(math.radians(-90 + 72 * k))) for k in range(5)]
    return hbands([rgb("EF3340"), WHITE]) + [
        (crescent(0.3, 0.25, 0.16, 0.06, 0, 0.15), WHITE),
        (union(*(star(x, y, 0.035) for x, y in dots)), WHITE),
    ]


def germany():
    return hbands([BLACK, rgb("DD0000"), rgb("FFCE00")])


def france():
    return vbands([rgb("002395"), WHITE, rgb("ED2939")])


def italy():
    return vbands([rgb("009246"), WHITE, rgb("CE2B37")])


def brazil():
    blue = rgb("002776")
    disc = circle(0.75, 0.5, 0.24)
    return [
        (everywhere, rgb("009C3B")),
        (polygon([(0.12, 0.5), (0.75, 0.1), (1.38, 0.5), (0.75, 0.9)]), rgb("FFDF00")),
        (disc, blue),
        (clip(line_band(0.5, 0.42, 1.0, 0.56, 0.03), disc), WHITE),
    ]


def portugal():
    red = rgb("FF0000")
    return vbands([rgb("006600"), red], [2, 3]) + [
        (circle(0.6, 0.5, 0.2), rgb("FFE900")),
        (circle(0.6, 0.5, 0.13), red),
        (rect(0.55, 0.43, 0.65, 0.58), WHITE),
    ]


def russia():
    return hbands([WHITE, rgb("0039A6"), rgb("D52B1E")])


def turkey():
    red = rgb("E30A17")
    return [
        (everywhere, red),
        (crescent(0.55, 0.5, 0.25, 0.0625, 0, 0.2), WHITE),
        (star(0.86, 0.5, 0.125, angle=180), WHITE),
    ]


def netherlands():
    return hbands([rgb("AE1C28"), WHITE, rgb("21468B")])


def belgium():
    return vbands([BLACK, rgb("FDDA24"), rgb("EF3340")])


def sweden():
    return nordic(rgb("006AA7"), rgb("FECC02"), half=0.1)


def norway():
    return nordic(rgb("BA0C2F"), rgb("00205B"), border=WHITE, half=0.065, border_half=0.14)


def denmark():
    return nordic(rgb("C8102E"), WHITE, half=0.08)


def finland():
    return nordic(WHITE, rgb("002F6C"), half=0.11)


def poland():
    return hbands([WHITE, rgb("DC143C")])


def ukraine():
    return hbands([rgb("0057B7"), rgb("FFD700")])


def austria():
    red = rgb("C8102E")
    return hbands([red, WHITE, red])


def switzerland():
    return [(everywhere, rgb("DA291C")), (union(rect(0.65, 0.2, 0.85, 0.8), rect(0.45, 0.4, 1.05, 0.6)), WHITE)]


def greece():
    blue = rgb("0D5EAF")
    return stripes(9, blue, WHITE) + [
        (rect(-1, -1, 5 / 9, 5 / 9), blue),
        (union(rect(2 / 9, -1, 3 / 9, 5 / 9), rect(-1, 2 / 9, 5 / 9, 3 / 9)), WHITE),
    ]


def czechia():
    return hbands([WHITE, rgb("D7141A")]) + [(polygon([(0, 0), (0.75, 0.5), (0, 1)]), rgb("11457E"))]


def hungary():
    return hbands([rgb("CE2939"), WHITE, rgb("477050")])


def romania():
    return vbands([rgb("002B7F"), rgb("FCD116"), rgb("CE1126")])


def egypt():
    return hbands([rgb("CE1126"), WHITE, BLACK]) + [(ellipse(0.75, 0.5, 0.07, 0.12), rgb("C09300"))]


def saudi_arabia():
    text = union(*(rect(0.38 + 0.1 * k, 0.28 + (0.04 if k % 2 else 0), 0.45 + 0.1 * k, 0.46) for k in range(7)))
    return [
        (everywhere, rgb("006C35")),
        (text, WHITE),
        (union(rect(0.35, 0.6, 1.12, 0.65), rect(1.05, 0.55, 1.08, 0.7)), WHITE),
    ]


def uae():
    return hbands([rgb("00732F"), WHITE, BLACK]) + [(rect(-1, -1, 0.375, 9), rgb("FF0000"))]


def israel():
    blue = rgb("0038B8")
    tri_up = star_points(0.75, 0.5, 0.21, n=3, inner=0.5, angle=-90)[::2]
    tri_down = star_points(0.75, 0.5, 0.21, n=3, inner=0.5, angle=90)[::2]
    edges = [(*a, *b) for tri in (tri_up, tri_down) for a, b in zip(tri, tri[1:] + tri[:1])]
    return [
        (everywhere, WHITE),
        (union(rect(-1, 0.1, 9, 0.24), rect(-1, 0.76, 9, 0.9)), blue),
        (stroke(edges, 0.025), blue),
    ]


def iran():
    red = rgb("DA0000")
    return hbands([rgb("239F40"), WHITE, red]) + [
        (union(crescent(0.75, 0.5, 0.1, 0, -0.05, 0.07), rect(0.735, 0.4, 0.765, 0.6)), red),
    ]


def nigeria():
    green = rgb("008751")
    return vbands([green, WHITE, green])


def kenya():
    red = rgb("BB0000")
    return hbands([BLACK, WHITE, red, WHITE, rgb("006600")], [6, 1, 6, 1, 6]) + [
        (stroke([(0.55, 0.15, 0.95, 0.85), (0.95, 0.15, 0.55, 0.85)], 0.015), WHITE),
        (ellipse(0.75, 0.5, 0.12, 0.3), red),
        (union(minus(ellipse(0.75, 0.5, 0.12, 0.3), ellipse(0.75, 0.5, 0.07, 0.3))), BLACK),
        (ellipse(0.75, 0.5, 0.025, 0.06), WHITE),
    ]


def morocco():
    pts = star_points(0.75, 0.5, 0.25)[::2]  # the five outer points
    edges = [(*pts[k], *pts[(k + 2) % 5]) for k in range(5)]
    return [(everywhere, rgb("C1272D")), (stroke(edges, 0.025), rgb("006233"))]


def algeria():
    red = rgb("D21034")
    return vbands([rgb("006633"), WHITE]) + [
        (crescent(0.72, 0.5, 0.25, 0.07, 0, 0.2), red),
        (star(0.88, 0.5, 0.11, angle=180), red),
    ]


def ghana():
    return hbands([rgb("CE1126"), rgb("FCD116"), rgb("006B3F")]) + [(star(0.75, 0.52, 0.16), BLACK)]


def ethiopia():
    return hbands([rgb("078930"), rgb("FCDD09"), rgb("DA121A")]) + [
        (circle(0.75, 0.5, 0.22), rgb("0F47AF")),
        (star(0.75, 0.52, 0.16), rgb("FCDD09")),
    ]


def pakistan():
    return [
        (everywhere, rgb("01411C")),
        (rect(-1, -1, 0.375, 9), WHITE),
        (crescent(0.92, 0.54, 0.3, 0.07, -0.07, 0.27), WHITE),
        (star(1.08, 0.37, 0.1, angle=-45), WHITE),
    ]


def sri_lanka():
    gold = rgb("FFBE29")
    return [
        (everywhere, gold),
        (rect(0.06, 0.08, 0.24, 0.92), rgb("00534E")),
        (rect(0.26, 0.08, 0.44, 0.92), rgb("EB7400")),
        (rect(0.5, 0.08, 1.44, 0.92), rgb("8D153A")),
        (union(ellipse(0.97, 0.55, 0.2, 0.16), circle(1.1, 0.36, 0.07), rect(0.82, 0.6, 0.86, 0.8), rect(1.08, 0.6, 1.12, 0.8)), gold),
    ]


def mongolia():
    red, gold = rgb("DA2032"), rgb("FFD900")
    return vbands([red, rgb("0066B3"), red]) + [
        (union(circle(0.25, 0.36, 0.06), star(0.25, 0.22, 0.05, n=3, inner=0.4), rect(0.18, 0.46, 0.32, 0.5),
               rect(0.18, 0.76, 0.32, 0.8), rect(0.15, 0.46, 0.18, 0.8), rect(0.32, 0.46, 0.35, 0.8),
               circle(0.25, 0.63, 0.06)), gold),
    ]


def kazakhstan():
    gold = rgb("FEC50C")
    ornament = union(*(polygon([(0.1, y - 0.05), (0.14, y), (0.1, y + 0.05), (0.06, y)]) for y in [0.12 + 0.126 * k for k in range(7)]))
    return [
        (everywhere, rgb("00AFCA")),
        (sun(0.8, 0.38, 0.2, 24), gold),
        (circle(0.8, 0.38, 0.12), gold),
        (crescent(0.8, 0.6, 0.22, 0, -0.08, 0.2), gold),
        (ornament, gold),
    ]


def uzbekistan():
    red = rgb("CE1126")
    return hbands([rgb("0099B5"), red, WHITE, red, rgb("1EB53A")], [10, 1, 10, 1, 10]) + [
        (crescent(0.22, 0.16, 0.11, 0.04, 0, 0.1), WHITE),
        (union(*(circle(0.42 + 0.09 * k, 0.16, 0.025) for k in range(3))), WHITE),
    ]


def bangladesh():
    return [(everywhere, rgb("006A4E")), (circle(0.675, 0.5, 0.2), rgb("F42A41"))]


def myanmar():
    return hbands([rgb("FECB00"), rgb("34B233"), rgb("EA2839")]) + [(star(0.75, 0.55, 0.38), WHITE)]


def cambodia():
    blue = rgb("032EA1")
    temple = union(rect(0.45, 0.6, 1.05, 0.66), rect(0.5, 0.5, 1.0, 0.6),
                   polygon([(0.68, 0.5), (0.75, 0.3), (0.82, 0.5)]),
                   polygon([(0.52, 0.5), (0.57, 0.38), (0.62, 0.5)]),
                   polygon([(0.88, 0.5), (0.93, 0.38), (0.98, 0.5)]))
    return hbands([blue, rgb("E00025"), blue], [1, 2, 1]) + [(temple, WHITE)]


def laos():
    red = rgb("CE1126")
    return hbands([red, rgb("002868"), red], [1, 2, 1]) + [(circle(0.75, 0.5, 0.2), WHITE)]


def iraq():
    green = rgb("007A3D")
    text = union(rect(0.42, 0.45, 0.58, 0.55), rect(0.66, 0.4, 0.84, 0.55), rect(0.92, 0.45, 1.08, 0.55),
                 rect(0.7, 0.38, 0.73, 0.55), rect(0.95, 0.4, 0.98, 0.55))
    return hbands([rgb("CE1126"), WHITE, BLACK]) + [(text, green)]


def qatar():
    def white_part(x, y):
        t = (y * 9) % 1.0
        return x < 0.38 + 0.1 * (1 - abs(2 * t - 1))

    return [(everywhere, rgb("8A1538")), (white_part, WHITE)]


def kuwait():
    return hbands([rgb("007A3D"), WHITE, rgb("CE1126")]) + [(polygon([(0, 0), (0.375, 1 / 3), (0.375, 2 / 3), (0, 1)]), BLACK)]


def jordan():
    return hbands([BLACK, WHITE, rgb("007A3D")]) + [
        (polygon([(0, 0), (0.75, 0.5), (0, 1)]), rgb("CE1126")),
        (star(0.25, 0.5, 0.07, n=7, inner=0.5), WHITE),
    ]


def estonia():
    return hbands([rgb("0072CE"), BLACK, WHITE])


def nepal():
    # The only flag that is not a rectangle: two stacked pennants; the rest stays transparent.
    crimson, blue = rgb("DC143C"), rgb("003893")
    x0, w = 0.36, 0.78
    outline = [(x0, 0.0), (x0 + w * 0.95, 0.47), (x0 + w * 0.34, 0.47), (x0 + w, 1.0), (x0, 1.0)]
    return [
        (polygon(outline), blue),
        (inset_polygon(outline, 0.045), crimson),
        (union(crescent(x0 + 0.2, 0.3, 0.1, 0, -0.06, 0.09), sun(x0 + 0.2, 0.3, 0.06, 8)), WHITE),
        (union(sun(x0 + 0.23, 0.76, 0.12, 12), circle(x0 + 0.23, 0.76, 0.08)), WHITE),
    ]


def lithuania():
    return hbands([rgb("FDB913"), rgb("006A44"), rgb("C1272D")])


def latvia():
    carmine = rgb("9E3039")
    return hbands([carmine, WHITE, carmine], [2, 1, 2])


def bulgaria():
    return hbands([WHITE, rgb("00966E"), rgb("D62612")])


def iceland():
    return nordic(rgb("02529C"), rgb("DC1E35"), border=WHITE, half=0.065, border_half=0.13)


# Index order is part of the save data; append only (see the module comment).
FLAGS = [
    ("default", "Default (no country)", default_flag),
    ("IN", "India", india),
    ("ES", "Spain", spain),
    ("MX", "Mexico", mexico),
    ("AR", "Argentina", argentina),
    ("CO", "Colombia", colombia),
    ("CL", "Chile", chile),
    ("PE", "Peru", peru),
    ("VE", "Venezuela", venezuela),
    ("CU", "Cuba", cuba),
    ("UY", "Uruguay", uruguay),
    ("US", "United States", united_states),
    ("GB", "United Kingdom", united_kingdom),
    ("CA", "Canada", canada),
    ("AU", "Australia", australia),
    ("NZ", "New Zealand", new_zealand),
    ("IE", "Ireland", ireland),
    ("ZA", "South Africa", south_africa),
    ("JM", "Jamaica", jamaica),
    ("KR", "Korea", korea),
    ("JP", "Japan", japan),
    ("CN", "China", china),
    ("VN", "Vietnam", vietnam),
    ("TH", "Thailand", thailand),
    ("ID", "Indonesia", indonesia),
    ("TW", "Taiwan", taiwan),
    ("PH", "Philippines", philippines),
    ("MY", "Malaysia", malaysia),
    ("SG", "Singapore", singapore),
    ("DE", "Germany", germany),
    ("FR", "France", france),
    ("IT", "Italy", italy),
    ("BR", "Brazil", brazil),
    ("PT", "Portugal", portugal),
    ("RU", "Russia", russia),
    ("TR", "Turkey", turkey),
    ("NL", "Netherlands", netherlands),
    ("BE", "Belgium", belgium),
    ("SE", "Sweden", sweden),
    ("NO", "Norway", norway),
    ("DK", "Denmark", denmark),
    ("FI", "Finland", finland),
    ("PL", "Poland", poland),
    ("UA", "Ukraine", ukraine),
    ("AT", "Austria", austria),
    ("CH", "Switzerland", switzerland),
    ("GR", "Greece", greece),
    ("CZ", "Czechia", czechia),
    ("HU", "Hungary", hungary),
    ("RO", "Romania", romania),
    ("EG", "Egypt", egypt),
    ("SA", "Saudi Arabia", saudi_arabia),
    ("AE", "United Arab Emirates", uae),
    ("IL", "Israel", israel),
    ("IR", "Iran", iran),
    ("NG", "Nigeria", nigeria),
    ("KE", "Kenya", kenya),
    ("MA", "Morocco", morocco),
    ("DZ", "Algeria", algeria),
    ("GH", "Ghana", ghana),
    ("ET", "Ethiopia", ethiopia),
    ("PK", "Pakistan", pakistan),
    ("LK", "Sri Lanka", sri_lanka),
    ("MN", "Mongolia", mongolia),
    ("KZ", "Kazakhstan", kazakhstan),
    ("UZ", "Uzbekistan", uzbekistan),
    ("BD", "Bangladesh", bangladesh),
    ("MM", "Myanmar", myanmar),
    ("KH", "Cambodia", cambodia),
    ("LA", "Laos", laos),
    ("IQ", "Iraq", iraq),
    ("QA", "Qatar", qatar),
    ("KW", "Kuwait", kuwait),
    ("JO", "Jordan", jordan),
    ("EE", "Estonia", estonia),
    ("NP", "Nepal", nepal),
    ("LT", "Lithuania", lithuania),
    ("LV", "Latvia", latvia),
    ("BG", "Bulgaria", bulgaria),
    ("IS", "Iceland", iceland),
]

# Indices the game's code relies on; checked here so a reordering fails before it ships.
FIXED = {1: "IN", 19: "KR", 20: "JP", 21: "CN", 25: "TW", 61: "PK", 66: "BD", 75: "NP"}
SPANISH = range(2, 11)
ENGLISH = range(11, 19)
SPANISH_SPEAKING = {"ES", "MX", "AR", "CO", "CL", "PE", "VE", "CU", "UY", "BO", "EC", "PY", "GT", "CR", "PA", "DO"}
ENGLISH_SPEAKING = {"US", "GB", "CA", "AU", "NZ", "IE", "ZA", "JM", "SG", "PH", "NG", "GH", "KE"}


def check_order():
    codes = [code for code, _, _ in FLAGS]
    problems = [f"index {i} must be {code}, is {codes[i] if i < len(codes) else 'missing'}"
                for i, code in FIXED.items() if i >= len(codes) or codes[i] != code]
    problems += [f"index {i} ({codes[i]}) is not Spanish-speaking" for i in SPANISH if codes[i] not in SPANISH_SPEAKING]
    problems += [f"index {i} ({codes[i]}) is not English-speaking" for i in ENGLISH if codes[i] not in ENGLISH_SPEAKING]
    if len(set(codes)) != len(codes):
        problems.append("a country code occurs twice")
    if problems:
        sys.exit("make_flags: " + "; ".join(problems))


# ---- rendering and PNG --------------------------------------------------------------------------

def render(layers):
    pixels = bytearray()
    step = 1.0 / (HEIGHT * SAMPLES)
    top_down = list(reversed(layers))
    for py in range(HEIGHT):
        pixels.append(0)  # PNG filter type "none" for this row
        for px in range(WIDTH):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                y = (py * SAMPLES + sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    for shape, color in top_down:
                        if shape(x, y):
                            r += color[0]
                            g += color[1]
                            b += color[2]
                            a += 255
                            break
            n = SAMPLES * SAMPLES
            if a == 0:
                pixels += bytes(4)
            else:
                covered = a // 255
                pixels += bytes((round(r / covered), round(g / covered), round(b / covered), round(a / n)))
    return bytes(pixels)


def png_bytes(raw_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw_rows, 9))
            + chunk(b"IEND", b""))


def file_name(index, code):
    return f"{index:03d}_{code}.png"


def flags_md():
    lines = [
        "# National flags",
        "",
        "A flag index is the position of its file in this folder, in file-name order; players keep",
        "their index in their saved profile. Generated by `tools/make_flags.py`, which also checks the",
        "indices the game relies on. New flags go at the end only.",
        "",
        "Groups: 2-10 Spanish-speaking, 11-18 English-speaking; South Asia: 1, 61, 66, 75.",
        "",
        "| Index | File | Country |",
        "|---:|---|---|",
    ]
    for i, (code, name, _) in enumerate(FLAGS):
        lines.append(f"| {i} | {file_name(i, code)} | {name} |")
    return ("\n".join(lines) + "\n").encode("utf-8")


def main(argv):
    check_only = "--check" in argv[1:]
    check_order()
    wanted = {file_name(i, code): png_bytes(render(design())) for i, (code, _, design) in enumerate(FLAGS)}
    wanted["FLAGS.md"] = flags_md()
    os.makedirs(OUT_DIR, exist_ok=True)
    present = {n for n in os.listdir(OUT_DIR) if n.lower().endswith(".png") or n == "FLAGS.md"}
    stale = sorted(present - set(wanted))
    differing = []
    for name, data in wanted.items():
        path = os.path.join(OUT_DIR, name)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != data:
            differing.append(name)
            if not check_only:
                with open(path, "wb") as out:
                    out.write(data)
    if check_only:
        if differing or stale:
            print("make_flags: out of date: " + ", ".join(differing + stale), file=sys.stderr)
            return 1
        return 0
    for name in stale:
        # A stray PNG would shift every index after it.
        os.remove(os.path.join(OUT_DIR, name))
    print(f"make_flags: {len(FLAGS)} flags, {len(differing)} written, {len(stale)} removed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
