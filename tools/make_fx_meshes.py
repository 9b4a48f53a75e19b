#!/usr/bin/env python3
"""Meshes of the effects: the landing ring as a flat annulus (meshes/fx_ring.json).

The ring's texture (textures/fx_ring.png, tools/make_fx_textures.py) is clear inside 0.62 of its
radius and outside it, so a full quad would blend many clear pixels, up to most of the screen when a
ring opens under the camera. The annulus covers only where the texture shows, with the quad's own
placement and texture coordinates (the unit quad in the XY plane, u = x + 0.5, v = 0.5 - y), so what
is drawn is the same. Running it again writes the same file.
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
SEGMENTS = 32
INNER = 0.58  # share of the texture's radius: the texture is clear inside 0.62 (and bilinear reads a texel on)
OUTER = 1.0 / math.cos(math.pi / SEGMENTS)  # the polygon's edges stay outside the whole circle


def _r(v):
    return round(v, 5)


def annulus():
    pos, uvs, normals, idx = [], [], [], []
    for i in range(SEGMENTS):
        a = 2 * math.pi * i / SEGMENTS
        for share in (INNER, OUTER):
            x, y = 0.5 * share * math.sin(a), 0.5 * share * math.cos(a)
            pos += [_r(x), _r(y), 0]
            uvs += [_r(x + 0.5), _r(0.5 - y)]
            normals += [0, 0, -1]
    for i in range(SEGMENTS):
        a, b = 2 * i, 2 * i + 1
        c, d = 2 * ((i + 1) % SEGMENTS), 2 * ((i + 1) % SEGMENTS) + 1
        idx += [a, b, d, a, d, c]
    return {"positions": pos, "uvs": uvs, "normals": normals, "indices": idx}


def main():
    os.makedirs(os.path.join(ROOT, "meshes"), exist_ok=True)
    with open(os.path.join(ROOT, "meshes", "fx_ring.json"), "w") as f:
        json.dump(annulus(), f)
        f.write("\n")


if __name__ == "__main__":
    main()
