#!/usr/bin/python3
"""Draws the page's home-screen icons (web/page/icon-192.png, icon-512.png): the walled box seen
from a player's end, two rackets and the ball. Run by hand after a change; the PNGs are kept."""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def icon(size):
    s = size / 512
    img = Image.new("RGB", (size, size), (12, 18, 38))
    d = ImageDraw.Draw(img)
    # The box's walls, narrowing to the far end.
    d.polygon([(56 * s, 470 * s), (456 * s, 470 * s), (352 * s, 90 * s), (160 * s, 90 * s)], outline=(64, 160, 255),
              width=max(2, int(10 * s)))
    d.rounded_rectangle([176 * s, 392 * s, 336 * s, 428 * s], radius=12 * s, fill=(255, 196, 40))  # near racket
    d.rounded_rectangle([214 * s, 112 * s, 298 * s, 130 * s], radius=6 * s, fill=(240, 80, 90))  # far racket
    d.ellipse([226 * s, 238 * s, 286 * s, 298 * s], fill=(250, 250, 250))  # the ball
    # Its curve.
    d.arc([150 * s, 250 * s, 330 * s, 420 * s], start=200, end=300, fill=(250, 250, 250), width=max(2, int(6 * s)))
    return img


for size in (192, 512):
    icon(size).save(os.path.join(HERE, "page", f"icon-{size}.png"), optimize=True)
