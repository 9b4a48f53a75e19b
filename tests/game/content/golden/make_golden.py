#!/usr/bin/env python3
"""Writes the golden MIDI fixtures and their expected notes and beat strings.

The event bytes are written out by hand below. The expected notes are listed by hand too,
as (key, note-on tick, note-off tick) in the order the note-offs come in the merged event
stream; this script only does the single-precision arithmetic the note generator does:
seconds per tick = (MPQN / 1000000) / division, each step rounded to a 32-bit float.
"""
import json
import struct
from decimal import Decimal
from pathlib import Path

HERE = Path(__file__).resolve().parent


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def shortest(x):
    """Shortest decimal text that reads back as the same 32-bit float, never in exponent form."""
    for p in range(1, 10):
        s = "%.*g" % (p, x)
        if f32(float(s)) == x:
            break
    text = format(Decimal(s), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text or "0"


def smf(fmt, division, tracks):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for t in tracks:
        out += b"MTrk" + struct.pack(">I", len(t)) + t
    return out


def notes(expected, mpqn, division):
    spt = f32(f32(f32(mpqn) / 1000000.0) / f32(division))
    result = []
    for order, (key, on, off) in enumerate(expected):
        ticks = off - on
        duration = f32(f32(ticks) * spt) if ticks > 86 else 0.0
        result.append({
            "timeAppear": float(shortest(f32(f32(on) * spt))),
            "nodeID": key,
            "duration": float(shortest(duration)) if duration else 0,
            "stringIndex": key % 12,
            "noteOrder": order,
            "type": 1 if duration > 0 else 0,
            "isSlash": False,
            "isShake": False,
        })
    return result


def beats(expected, mpqn, division):
    spt = f32(f32(f32(mpqn) / 1000000.0) / f32(division))
    return "#".join(shortest(f32(f32(on) * spt)) for _, on, _ in expected)


FIXTURES = []

# Format 0, 480 ticks per quarter note, no tempo event (500000 us per quarter).
# Running status with velocity-0 note-ons, notes of 480, 86 and 87 ticks, a SuperEasy key.
FIXTURES.append(dict(
    name="format0_basic",
    mpqn=500000, division=480,
    midi=smf(0, 480, [bytes.fromhex(
        "00 FF 03 04" + "4C656164"   # track name "Lead"
        "00 FF 58 04 04 02 18 08"    # 4/4
        "00 90 48 64"                # t0    on 72
        "83 60 48 00"                # t480  off 72 (running status, velocity 0)
        "00 4A 50"                   # t480  on 74
        "56 4A 00"                   # t566  off 74: 86 ticks
        "00 3C 40"                   # t566  on 60 (SuperEasy)
        "57 3C 00"                   # t653  off 60
        "00 4C 40"                   # t653  on 76
        "57 80 4C 00"                # t740  off 76: 87 ticks (explicit 0x80)
        "00 FF 2F 00")]),
    notes={
        "Easy": [(72, 0, 480), (74, 480, 566), (76, 653, 740)],
        "SuperEasy": [(60, 566, 653)],
        "Normal": [],
    },
))

# Format 1, 96 ticks per quarter note. Two tempos in the tempo track: only the first
# (1000000) counts. A sysex before the notes; overlapping notes of one key (on, on, off,
# off) pair the first off with the second on; a velocity-0 note-on closes a note of another
# track; drum and plain program changes.
FIXTURES.append(dict(
    name="format1_overlap_sysex",
    mpqn=1000000, division=96,
    midi=smf(1, 96, [
        bytes.fromhex(
            "00 FF 51 03 0F 42 40"       # t0   tempo 1000000
            "60 FF 51 03 07 A1 20"       # t96  tempo 500000 (ignored)
            "00 FF 2F 00"),
        bytes.fromhex(
            "00 F0 05 7E 7F 09 01 F7"    # t0   sysex
            "00 91 48 64"                # t0   on 72, channel 1
            "30 48 50"                   # t48  on 72 again (running status)
            "30 81 48 00"                # t96  off 72: closes the t48 note
            "60 48 00"                   # t192 off 72 (running 0x81): closes the t0 note
            "00 FF 2F 00"),
        bytes.fromhex(
            "00 C2 05"                   # program 5 on channel 2
            "00 C9 10"                   # drum program 16
            "18 92 4B 64"                # t24  on 75
            "60 92 4B 00"                # t120 velocity-0 on: off 75
            "00 FF 2F 00"),
    ]),
    notes={
        "Easy": [(72, 48, 96), (75, 24, 120), (72, 0, 192)],
    },
))

# Format 1, 96 ticks per quarter note. The first tempo in file order is the late one of
# track 0 (250000 at tick 192), not the earlier one of track 1. Key 50 is in no band and
# counts as Easy; key 100 is Advanced. A long note ends after a later short one, so it is
# listed after it and the beat string is not in time order.
FIXTURES.append(dict(
    name="format1_order",
    mpqn=250000, division=96,
    midi=smf(1, 96, [
        bytes.fromhex(
            "00 FF 03 05" + "54656D706F"  # "Tempo"
            "00 FF 59 02 00 00"           # C major
            "00 FF 06 01 41"              # marker "A"
            "81 40 FF 51 03 03 D0 90"     # t192 tempo 250000
            "00 FF 2F 00"),
        bytes.fromhex(
            "00 FF 51 03 0F 42 40"        # t0   tempo 1000000 (later in file order: ignored)
            "00 90 32 40"                 # t0   on 50
            "60 90 32 00"                 # t96  off 50
            "00 FF 2F 00"),
        bytes.fromhex(
            "00 C0 05"                    # program 5
            "00 90 64 40"                 # t0   on 100 (Advanced)
            "00 48 40"                    # t0   on 72 (running status)
            "30 80 64 00"                 # t48  off 100
            "00 90 4C 40"                 # t48  on 76
            "30 4C 00"                    # t96  off 76 (running, velocity 0)
            "68 49 40"                    # t200 on 73
            "32 49 00"                    # t250 off 73
            "32 48 00"                    # t300 off 72
            "00 FF 2F 00"),
    ]),
    notes={
        "Easy": [(50, 0, 96), (76, 48, 96), (73, 200, 250), (72, 0, 300)],
        "Advanced": [(100, 0, 48)],
    },
))


def main():
    for fx in FIXTURES:
        (HERE / (fx["name"] + ".mid")).write_bytes(fx["midi"])
        expected = {d: notes(n, fx["mpqn"], fx["division"]) for d, n in fx["notes"].items()}
        (HERE / (fx["name"] + ".notes.json")).write_text(json.dumps(expected, indent=1) + "\n")
        (HERE / (fx["name"] + ".beats.txt")).write_text(beats(fx["notes"]["Easy"], fx["mpqn"], fx["division"]))


if __name__ == "__main__":
    main()
