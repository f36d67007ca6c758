#!/usr/bin/python3
"""Draws the page's home-screen icons (web/page/icon-192.png, icon-512.png): the walled box seen
from a player's end, two rackets and the ball; and icon-maskable-512.png, the same picture inside
the middle circle a phone keeps when it cuts an icon to its own shape (a circle of 80 % of the side),
the background filling the rest. Run by hand after a change; the PNGs are kept."""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def icon(size, art=1.0):
    # The picture is drawn on a 512 grid, scaled by `art` about the middle.
    k = size / 512 * art
    o = size * (1 - art) / 2

    def s_(v):
        return v * k + o

    img = Image.new("RGB", (size, size), (12, 18, 38))
    d = ImageDraw.Draw(img)
    # The box's walls, narrowing to the far end.
    d.polygon([(s_(56), s_(470)), (s_(456), s_(470)), (s_(352), s_(90)), (s_(160), s_(90))], outline=(64, 160, 255),
              width=max(2, int(10 * k)))
    d.rounded_rectangle([s_(176), s_(392), s_(336), s_(428)], radius=12 * k, fill=(255, 196, 40))  # near racket
    d.rounded_rectangle([s_(214), s_(112), s_(298), s_(130)], radius=6 * k, fill=(240, 80, 90))  # far racket
    d.ellipse([s_(226), s_(238), s_(286), s_(298)], fill=(250, 250, 250))  # the ball
    # Its curve.
    d.arc([s_(150), s_(250), s_(330), s_(420)], start=200, end=300, fill=(250, 250, 250), width=max(2, int(6 * k)))
    return img


for size in (192, 512):
    icon(size).save(os.path.join(HERE, "page", f"icon-{size}.png"), optimize=True)
# The box's near corners lie 0.57 of the side from the middle; at 0.68 of the size they stay
# within the circle of 0.4 that a round mask keeps.
icon(512, 0.68).save(os.path.join(HERE, "page", "icon-maskable-512.png"), optimize=True)
