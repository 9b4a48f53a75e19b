#!/usr/bin/env python3
"""Draws the small feedback textures into assets/textures/: the on-screen joystick's base and knob,
the landing pulse's ring and the landing dust's puff.

The stick must read on the light roofs as well as on the sky, so each part is a dark translucent
body with a white rim. Pure Python (zlib only): python3 tools/make_fx_textures.py
"""
import os

# One PNG writer for every texture tool.
from make_level_textures import OUT, png


def clamp01(v):
    return min(max(v, 0.0), 1.0)


def radius(size, x, y):
    c = (size - 1) / 2
    return ((x - c) ** 2 + (y - c) ** 2) ** 0.5 / c, c


def rimmed_disc(size, rim, body, rim_colour):
    """A disc of `body` colour with a `rim` wide (share of the radius) ring of `rim_colour`, soft edged."""

    def px(x, y):
        r, c = radius(size, x, y)
        outside = clamp01((1 - r) * c)           # 1 inside the disc, soft over one pixel
        in_rim = clamp01((r - (1 - rim)) * c)    # 1 on the rim
        col = [body[i] + (rim_colour[i] - body[i]) * in_rim for i in range(4)]
        return tuple(int(round(v)) for v in col[:3]) + (int(round(col[3] * outside)),)

    return px


def ring(size, inner, outer):
    """A white ring between `inner` and `outer` (shares of the radius) that fades towards its inside."""

    def px(x, y):
        r, c = radius(size, x, y)
        edge = clamp01((outer - r) * c) * clamp01((r - inner) * c)
        glow = clamp01((r - inner) / (outer - inner)) ** 1.5
        return (255, 255, 255, int(round(255 * edge * (0.35 + 0.65 * glow))))

    return px


def puff(size):
    """A soft round puff: opaque at its centre, gone at its edge."""

    def px(x, y):
        r, _ = radius(size, x, y)
        return (255, 255, 255, int(round(255 * clamp01(1 - r) ** 1.6)))

    return px


def main():
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "joystick_base.png"), 128, 128,
        rimmed_disc(128, 0.07, (20, 28, 44, 120), (255, 255, 255, 235)))
    png(os.path.join(OUT, "joystick_knob.png"), 64, 64,
        rimmed_disc(64, 0.16, (255, 255, 255, 245), (30, 40, 60, 235)))
    png(os.path.join(OUT, "fx_ring.png"), 128, 128, ring(128, 0.62, 0.98))
    png(os.path.join(OUT, "fx_puff.png"), 32, 32, puff(32))


if __name__ == "__main__":
    main()
