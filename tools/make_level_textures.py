#!/usr/bin/env python3
"""Draws the level's small textures (three looks) into assets/textures/.

Each look has a rooftop texture for the level pieces, a texture for the default runner, and a sky
background with a skyline; the ground is one light tile the level tints per look. The letter
pickups get one round badge per capital letter (the joystick's textures: make_fx_textures.py). Pure Python (zlib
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


# (roof base, roof line, runner main, runner trim, sky top, sky bottom, skyline)
LOOKS = {
    1: ((214, 222, 230), (150, 166, 184), (40, 120, 220), (250, 250, 255), (90, 170, 240), (200, 235, 255), (70, 110, 150)),
    2: ((236, 214, 196), (196, 150, 120), (230, 90, 60), (255, 240, 200), (250, 160, 110), (255, 225, 190), (150, 90, 80)),
    3: ((206, 208, 236), (140, 144, 200), (120, 70, 200), (230, 230, 255), (70, 80, 170), (180, 190, 255), (50, 50, 110)),
}


def roof(look):
    base, line = LOOKS[look][0], LOOKS[look][1]

    def px(x, y):
        if x % 16 in (0, 15) or y % 16 == 0:
            return line + (255,)
        shade = ((x * 7 + y * 13) % 5) * 3
        return tuple(max(0, c - shade) for c in base) + (255,)

    return px


def runner(look):
    main, trim = LOOKS[look][2], LOOKS[look][3]
    return lambda x, y: (trim if (y // 2) % 4 == 0 or x in (0, 15) else main) + (255,)


def sky(look):
    top, bottom, city = LOOKS[look][4], LOOKS[look][5], LOOKS[look][6]
    heights = [40, 52, 46, 70, 58, 38, 64, 80, 50, 44, 60, 72, 48, 56, 42, 66]

    def px(x, y):
        tower = heights[(x // 4) % len(heights)]
        if y >= 128 - tower:
            lit = (x % 4 == 1) and (y % 6 == 2)
            return (mix(city, (255, 240, 180), 0.6) if lit else city) + (255,)
        return mix(top, bottom, y / 127.0) + (255,)

    return px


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
        # 16 x 16: a round badge with the glyph at 2x scale in its middle.
        dx, dy = x - 7.5, y - 7.5
        if dx * dx + dy * dy > 56:
            return (0, 0, 0, 0)
        gx, gy = (x - 3) // 2, (y - 1) // 2
        if 0 <= gx < 5 and 0 <= gy < 7 and rows[gy][gx] == "1":
            return (255, 255, 255, 255)
        return (40, 150, 230, 255)

    return px


def main():
    os.makedirs(OUT, exist_ok=True)
    for look in LOOKS:
        png(os.path.join(OUT, "level_look%d.png" % look), 32, 32, roof(look))
        png(os.path.join(OUT, "runner_look%d.png" % look), 16, 16, runner(look))
        png(os.path.join(OUT, "sky_look%d.png" % look), 64, 128, sky(look))
    os.makedirs(os.path.join(OUT, "letters"), exist_ok=True)
    for ch in FONT:
        png(os.path.join(OUT, "letters", ch + ".png"), 16, 16, letter(ch))
    png(os.path.join(OUT, "ground.png"), 16, 16,
        lambda x, y: (235, 235, 235, 255) if (x // 8 + y // 8) % 2 else (250, 250, 250, 255))


if __name__ == "__main__":
    main()
