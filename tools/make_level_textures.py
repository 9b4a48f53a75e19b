#!/usr/bin/env python3
"""Draws the level's small textures (three looks) into assets/textures/.

Each look has a rooftop texture for the level pieces, a texture for the default runner, and a sky
background (a gradient into the look's haze, the sun, clouds and two skyline layers); the buildings
share a window facade, the pickups a sparkle, the obstacles warning stripes and a crate; the ground is one light tile the level tints per look. The letter
pickups get one round badge per capital letter; the on-screen joystick a ring and a knob. Pure Python (zlib
only), so the PNGs can be rebuilt anywhere: python3 tools/make_level_textures.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "textures")


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


# (roof base, roof line, runner main, runner trim, sky top, horizon haze = the look's fog, skyline)
LOOKS = {
    1: ((150, 158, 168), (92, 100, 112), (40, 120, 220), (250, 250, 255), (40, 110, 200), (126, 207, 255), (70, 110, 150)),
    2: ((176, 128, 102), (112, 76, 60), (230, 90, 60), (255, 240, 200), (236, 120, 96), (255, 202, 167), (150, 90, 80)),
    3: ((136, 138, 170), (84, 86, 120), (120, 70, 200), (230, 230, 255), (44, 50, 120), (176, 189, 255), (50, 50, 110)),
}
PARAPET = (232, 228, 216)


def noise(x, y, seed=0):
    """A fixed hash in 0..1 (no random module: the same bytes on every run)."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def roof(look):
    """128 x 128, stretched over each platform's top: a thin light cap and a dark drip line round the
    edge, so two platforms that meet show a clear seam, and tar tiles with grit inside."""
    base, line = LOOKS[look][0], LOOKS[look][1]

    def px(x, y):
        edge = min(x, y, 127 - x, 127 - y)
        if edge < 2:
            return PARAPET + (255,)
        if edge < 4:
            return mix(line, (0, 0, 0), 0.5) + (255,)
        if (x - 4) % 30 == 0 or (y - 4) % 30 == 0:
            return line + (255,)
        grit = noise(x, y, look) * 0.16 - 0.08
        tile = ((x - 4) // 30 + (y - 4) // 30) % 2 * 0.05
        return tuple(max(0, min(255, int(c * (1 + grit - tile)))) for c in base) + (255,)

    return px


def facade(x, y):
    """64 x 64, tiled up the buildings: two floors of two windows with frames and sills on a light
    wall; some panes lit warm, the rest reflecting the sky."""
    wall = (214, 208, 198)
    fx, fy = x % 32, y % 32
    cell = (x // 32) + 2 * (y // 32)
    if fy >= 28:  # floor band / ledge
        return (168, 160, 150, 255) if fy < 30 else (128, 120, 112, 255)
    if 5 <= fx <= 26 and 5 <= fy <= 23:
        if fx in (5, 26) or fy in (5, 23) or fx == 15 or fx == 16:
            return (96, 92, 88, 255)  # frame and mullion
        lit = cell in (1, 2)
        t = (fy - 5) / 18.0
        if lit:
            return mix((255, 226, 150), (240, 180, 90), t) + (255,)
        return mix((120, 160, 196), (58, 78, 104), t) + (255,)
    if 24 <= fy <= 25 and 4 <= fx <= 27:
        return (240, 236, 228, 255)  # sill
    g = noise(x, y, 7) * 10 - 5
    return tuple(int(c + g) for c in wall) + (255,)


def runner(look):
    main, trim = LOOKS[look][2], LOOKS[look][3]
    return lambda x, y: (trim if (y // 2) % 4 == 0 or x in (0, 15) else main) + (255,)


SKY_W, SKY_H = 128, 256
# The sky sprites hang in front of the camera, which looks down at the roofs: the horizon falls about
# a quarter of the way down the picture, so the sun and the skyline sit in the upper third.
HORIZON = 0.27


def skyline(seed, count, lo, hi):
    """Tower heights (share of the sky height) across the width, repeating left to right."""
    out, x = [], 0
    while x < SKY_W:
        w = 5 + int(noise(x, seed, 3) * 9)
        h = lo + (hi - lo) * noise(x, seed, 5)
        out.append((x, min(SKY_W, x + w), h, noise(x, seed, 9) > 0.6))
        x += w + int(noise(x, seed, 11) * 3)
    return out


def sky(look):
    top, haze, city = LOOKS[look][4], LOOKS[look][5], LOOKS[look][6]
    far = skyline(1, 0, 0.03, 0.075)
    near = skyline(2, 0, 0.04, 0.11)
    sun_x, sun_y, sun_r = SKY_W * 0.62, SKY_H * 0.075, 8.0
    sun = (255, 246, 214)

    def tower(layer, x, v):
        for x0, x1, h, antenna in layer:
            if x0 <= x < x1:
                if v >= HORIZON - h:
                    return x - x0, x1 - x0, HORIZON - h
                if antenna and x == (x0 + x1) // 2 and v >= HORIZON - h - 0.025:
                    return 0, 0, HORIZON - h
        return None

    def px(x, y):
        v = y / (SKY_H - 1)
        if v >= HORIZON:
            return haze + (255,)  # below the skyline the fog takes over
        t = min(1.0, v / HORIZON)
        c = mix(top, haze, t ** 1.6)
        d = ((x + 0.5 - sun_x) ** 2 + (y + 0.5 - sun_y) ** 2) ** 0.5
        glow = max(0.0, 1 - d / (sun_r * 4.5)) ** 2
        c = mix(c, sun, glow * 0.55)
        if d <= sun_r:
            c = mix(sun, (255, 255, 255), 1 - d / sun_r)
        # Soft clouds: two bands of puffs drifting across.
        for cy, seed in ((0.07, 21), (0.17, 23)):
            dy = (v - cy) * SKY_H
            puff = noise(x // 12, seed, 1)
            if puff > 0.45 and abs(dy) < 3 + 3 * puff:
                lx = (x % 12) - 6
                if lx * lx / (36 * puff) + dy * dy / (9 * puff) < 1:
                    c = mix(c, (255, 255, 255), 0.55)
        hit = tower(far, x, v)
        if hit:
            c = mix(city, haze, 0.62)
        hit2 = tower(near, x, v)
        if hit2:
            lx, w, top_v = hit2
            c = mix(city, haze, 0.3)
            if w and 1 <= lx < w - 1 and lx % 2 == 1 and y % 3 == 1 and v > top_v + 0.008:
                if noise(x, y, look) > 0.55:
                    c = mix(c, (255, 236, 170), 0.7)
        return c + (255,)

    return px


def glint(x, y):
    """32 x 32, additive: a four-point sparkle with a soft core."""
    dx, dy = abs(x - 15.5) / 15.5, abs(y - 15.5) / 15.5
    ray = max(0.0, 1 - dx * 8) * max(0.0, 1 - dy) + max(0.0, 1 - dy * 8) * max(0.0, 1 - dx)
    core = max(0.0, 1 - (dx * dx + dy * dy) ** 0.5 * 2.2)
    a = min(1.0, ray * 0.9 + core)
    return (255, 250, 220, int(round(255 * a)))


def hazard(x, y):
    """32 x 32: yellow and black warning stripes for the things that stop a run."""
    return ((250, 200, 30) if ((x + y) // 8) % 2 == 0 else (30, 30, 34)) + (255,)


def crate(x, y):
    """32 x 32: a wooden crate, planks with a frame and a cross brace."""
    e = min(x, y, 31 - x, 31 - y)
    wood, dark = (176, 120, 66), (112, 72, 38)
    if e < 3 or abs(x - y) < 2 or abs(x + y - 31) < 2:
        return mix(wood, (210, 160, 100), 0.4) + (255,)
    if y % 7 == 0:
        return dark + (255,)
    g = noise(x // 3, y, 4) * 0.2 - 0.1
    return tuple(int(c * (1 + g)) for c in wood) + (255,)


# 5 x 7 capitals for the letter pickups.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}


def letter(ch):
    rows = FONT[ch]

    def px(x, y):
        # 32 x 32: a round blue badge with a gold rim and the glyph at 3x scale in its middle.
        dx, dy = x - 15.5, y - 15.5
        d2 = dx * dx + dy * dy
        if d2 > 15.5 ** 2:
            return (0, 0, 0, 0)
        if d2 > 13 ** 2:
            return (255, 206, 60, 255)
        gx, gy = (x - 8) // 3, (y - 5) // 3
        if 0 <= gx < 5 and 0 <= gy < 7 and rows[gy][gx] == "1":
            return (255, 255, 255, 255)
        return mix((70, 180, 255), (20, 110, 210), y / 31.0) + (255,)

    return px


def brick(x, y):
    """32 x 32: running-bond red bricks with pale mortar."""
    row = y // 8
    bx = (x + (8 if row % 2 else 0)) % 16
    if y % 8 == 7 or bx == 15:
        return (196, 186, 170, 255)
    g = noise((x + (8 if row % 2 else 0)) // 16, row, 12) * 0.25 - 0.12 + noise(x, y, 13) * 0.08
    return tuple(max(0, min(255, int(c * (1 + g)))) for c in (168, 78, 52)) + (255,)


def win_floor(x, y):
    """32 x 32, tiled over the last roof: a green checker with white lines, the finish lawn."""
    if x % 16 == 0 or y % 16 == 0:
        return (236, 255, 240, 255)
    light = ((x // 16) + (y // 16)) % 2 == 0
    g = noise(x, y, 17) * 0.06 - 0.03
    base = (132, 226, 150) if light else (96, 196, 120)
    return tuple(int(c * (1 + g)) for c in base) + (255,)


def shadow(x, y):
    """32 x 32: the soft round blob shadow under a figure (white; its material tints it dark)."""
    d = (((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5) / 15.5
    a = max(0.0, min(1.0, (1 - d) * 1.6)) ** 1.5
    return (255, 255, 255, int(round(255 * a)))


def x2_badge(x, y):
    """32 x 32: "x2" in white with a dark outline, for the double-score coin."""
    glyphs = {"x": ["00000", "10001", "01010", "00100", "01010", "10001", "00000"],
              "2": ["01110", "10001", "00001", "00110", "01000", "10000", "11111"]}

    def on(px, py):
        for i, ch in enumerate("x2"):
            gx, gy = (px - 4 - i * 13) // 2, (py - 9) // 2
            if 0 <= gx < 5 and 0 <= gy < 7 and glyphs[ch][gy][gx] == "1":
                return True
        return False

    if on(x, y):
        return (255, 255, 255, 255)
    if any(on(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
        return (16, 40, 110, 255)
    return (0, 0, 0, 0)


def disc(size, inner, colour):
    """A soft-edged disc (a ring when `inner` > 0) for the on-screen joystick."""
    c = (size - 1) / 2

    def px(x, y):
        r = ((x - c) ** 2 + (y - c) ** 2) ** 0.5 / c
        edge = min(max((1 - r) * c, 0), 1) * (min(max((r - inner) * c, 0), 1) if inner > 0 else 1)
        return colour[:3] + (int(round(colour[3] * edge)),)

    return px


def main():
    os.makedirs(OUT, exist_ok=True)
    for look in LOOKS:
        png(os.path.join(OUT, "level_look%d.png" % look), 128, 128, roof(look))
        png(os.path.join(OUT, "runner_look%d.png" % look), 16, 16, runner(look))
        png(os.path.join(OUT, "sky_look%d.png" % look), SKY_W, SKY_H, sky(look))
    png(os.path.join(OUT, "facade.png"), 64, 64, facade)
    png(os.path.join(OUT, "glint.png"), 32, 32, glint)
    png(os.path.join(OUT, "hazard.png"), 32, 32, hazard)
    png(os.path.join(OUT, "crate.png"), 32, 32, crate)
    png(os.path.join(OUT, "x2.png"), 32, 32, x2_badge)
    png(os.path.join(OUT, "brick.png"), 32, 32, brick)
    png(os.path.join(OUT, "win_floor.png"), 32, 32, win_floor)
    png(os.path.join(OUT, "shadow.png"), 32, 32, shadow)
    os.makedirs(os.path.join(OUT, "letters"), exist_ok=True)
    for ch in FONT:
        png(os.path.join(OUT, "letters", ch + ".png"), 32, 32, letter(ch))
    png(os.path.join(OUT, "joystick_base.png"), 128, 128, disc(128, 0.82, (255, 255, 255, 150)))
    png(os.path.join(OUT, "joystick_knob.png"), 64, 64, disc(64, 0, (255, 255, 255, 220)))
    png(os.path.join(OUT, "ground.png"), 16, 16,
        lambda x, y: (235, 235, 235, 255) if (x // 8 + y // 8) % 2 else (250, 250, 250, 255))


if __name__ == "__main__":
    main()
