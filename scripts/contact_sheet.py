#!/usr/bin/env python3
"""Tiles a few frames of a headless run into one PNG, so a run can be looked at in one picture.

Picks COUNT frames spread evenly over the PNGs in FRAMES_DIR (first and last included), scales each to
a quarter of its size and lays them out in the run's order, left to right and top to bottom. Uses the
game's own SDL2 and SDL2_image through ctypes, so it needs nothing the game does not.
  contact_sheet.py FRAMES_DIR OUT.png [COUNT=16] [COLUMNS=4]
"""
import ctypes
import ctypes.util
import os
import sys


class Surface(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint32), ("format", ctypes.c_void_p), ("w", ctypes.c_int), ("h", ctypes.c_int)]


class Rect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("w", ctypes.c_int), ("h", ctypes.c_int)]


def load(names):
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError:
            continue
    found = ctypes.util.find_library(names[-1])
    if found:
        return ctypes.CDLL(found)
    sys.exit("contact_sheet: cannot load " + names[0])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    columns = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    frames = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    if not frames:
        sys.exit("contact_sheet: no PNG frames in " + folder)
    if len(frames) > count:
        picked = [frames[round(i * (len(frames) - 1) / (count - 1))] for i in range(count)]
    else:
        picked = frames

    sdl = load(["libSDL2-2.0.so.0", "SDL2"])
    img = load(["libSDL2_image-2.0.so.0", "SDL2_image"])
    img.IMG_Load.restype = ctypes.POINTER(Surface)
    img.IMG_Load.argtypes = [ctypes.c_char_p]
    img.IMG_SavePNG.argtypes = [ctypes.POINTER(Surface), ctypes.c_char_p]
    sdl.SDL_CreateRGBSurfaceWithFormat.restype = ctypes.POINTER(Surface)
    sdl.SDL_CreateRGBSurfaceWithFormat.argtypes = [ctypes.c_uint32, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_uint32]
    sdl.SDL_UpperBlitScaled.argtypes = [ctypes.POINTER(Surface), ctypes.c_void_p, ctypes.POINTER(Surface), ctypes.POINTER(Rect)]
    sdl.SDL_FreeSurface.argtypes = [ctypes.POINTER(Surface)]
    sdl.SDL_GetError.restype = ctypes.c_char_p

    first = img.IMG_Load(os.path.join(folder, picked[0]).encode())
    if not first:
        sys.exit("contact_sheet: " + sdl.SDL_GetError().decode(errors="replace"))
    tw, th = max(1, first.contents.w // 4), max(1, first.contents.h // 4)
    sdl.SDL_FreeSurface(first)
    rows = (len(picked) + columns - 1) // columns
    pixel_format_rgb24 = 0x17101803  # SDL_PIXELFORMAT_RGB24
    sheet = sdl.SDL_CreateRGBSurfaceWithFormat(0, tw * min(columns, len(picked)), th * rows, 24, pixel_format_rgb24)
    if not sheet:
        sys.exit("contact_sheet: " + sdl.SDL_GetError().decode(errors="replace"))
    for i, name in enumerate(picked):
        frame = img.IMG_Load(os.path.join(folder, name).encode())
        if not frame:
            continue
        dst = Rect((i % columns) * tw, (i // columns) * th, tw, th)
        sdl.SDL_UpperBlitScaled(frame, None, sheet, ctypes.byref(dst))
        sdl.SDL_FreeSurface(frame)
    if img.IMG_SavePNG(sheet, out.encode()) != 0:
        sys.exit("contact_sheet: cannot write " + out + ": " + sdl.SDL_GetError().decode(errors="replace"))
    sdl.SDL_FreeSurface(sheet)
    print(f"{len(picked)} of {len(frames)} frames")


if __name__ == "__main__":
    main()
