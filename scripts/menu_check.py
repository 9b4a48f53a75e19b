#!/usr/bin/env python3
"""Checks the window screenshots and the store that scripts/menu-check left in its folder."""
import json, os, struct, sys, zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[ctype]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride = zlib.decompress(idat), w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = [0, a, b, (a + b) // 2, a + b - c][f] if f < 4 else 0
            if f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else b if pb <= pc else c
            line[i] = (line[i] + p) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(w)])
        prev = line
    return rows


def share(rows, x0, y0, x1, y1, pred):
    h, w = len(rows), len(rows[0])
    pts = [rows[y][x] for y in range(int(y0 * h), int(y1 * h), 2) for x in range(int(x0 * w), int(x1 * w), 2)]
    return sum(map(pred, pts)) / max(1, len(pts))


cyan = lambda c: c[0] < 120 and c[1] > 180 and c[2] > 200
green = lambda c: c[1] > 150 and c[0] < 90 and c[2] < 140
white = lambda c: min(c) > 220

work = sys.argv[1]
shots = sorted(f for f in os.listdir(os.path.join(work, "shots")) if f.endswith(".png"))
if len(shots) < 6:
    sys.exit("menu-check: only %d screenshots" % len(shots))
ok = True
def check(what, cond):
    global ok
    print(("ok   " if cond else "FAIL ") + what)
    ok &= bool(cond)

frames = [(f, read_png(os.path.join(work, "shots", f))) for f in shots]
fills = [share(r, 0.1, 0.72, 0.9, 0.78, cyan) for _, r in frames]
check("the boot bar fills (cyan share of the bar rose to %.2f)" % max(fills), max(fills) > fills[0] + 0.1)
menu = [f for f, r in frames if share(r, 0.25, 0.35, 0.75, 0.44, green) > 0.4]
check("the menu shows its play button (%d shots)" % len(menu), menu)
dialog = [f for f, r in frames if share(r, 0.55, 0.78, 0.85, 0.83, green) > 0.4 and share(r, 0.3, 0.32, 0.8, 0.35, cyan) > 0.3]
check("the settings dialog opens (%d shots)" % len(dialog), dialog)
for f, r in frames:
    spread = max(sum(c) for row in r[::8] for c in row[::8]) - min(sum(c) for row in r[::8] for c in row[::8])
    if spread < 300:
        check(f + " is not blank", False)
store = json.load(open(os.path.join(work, "after.json")))["store"]
check("a disc click previewed the second song (MusicPlay %s)" % store.get("MusicPlay"), store.get("MusicPlay") == 1)
# The list box before and after the drag: the last shots differ there once the list has moved.
list_box = lambda r: [r[y][x] for y in range(500, 920, 6) for x in range(40, 500, 6)]
first_row = lambda r: share(r, 0.27, 0.58, 0.62, 0.62, white)
menu_shots = [r for f, r in frames if share(r, 0.25, 0.35, 0.75, 0.44, green) > 0.4]
check("a drag scrolled the list", len(menu_shots) >= 2 and list_box(menu_shots[-1]) != list_box(menu_shots[-4]))
music = store.get("VolumeMusic")
check("the slider stored a lower music volume (%s)" % music, music is not None and music < 0.6)
log = open(os.path.join(work, "game.log")).read()
check("the window ran without errors", "[error]" not in log)
print("screenshots in", os.path.join(work, "shots"))
sys.exit(0 if ok else 1)
