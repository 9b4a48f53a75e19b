#!/usr/bin/env python3
"""Synthesises the game's short sound effects into assets/audio/sfx/ (16-bit mono WAV, 22050 Hz).

Pure Python (math, random with a fixed seed, wave), so the files rebuild byte for byte anywhere:
python3 tools/make_sfx.py. Levels peak near -11 dBFS so the effects sit under the music.
"""
import math
import os
import random
import struct
import wave

RATE = 22050
GAIN = 0.55  # about -5 dB more: the effects sit under the music (its RMS is near -25 dBFS)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "audio", "sfx")


def env(t, attack, decay):
    """A quick attack then an exponential tail."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def sweep(seconds, f0, f1, attack=0.005, decay=0.08, shape="sine"):
    out, phase = [], 0.0
    n = int(seconds * RATE)
    for i in range(n):
        t = i / RATE
        f = f0 * (f1 / f0) ** (i / n)
        phase += 2 * math.pi * f / RATE
        if shape == "square":
            v = 0.6 if math.sin(phase) >= 0 else -0.6
        elif shape == "tri":
            v = 2 / math.pi * math.asin(math.sin(phase))
        else:
            v = math.sin(phase)
        out.append(v * env(t, attack, decay))
    return out


def noise(seconds, decay, cutoff, rng, attack=0.002):
    """Low-passed noise (one-pole), for thuds, dust and whooshes."""
    out, y = [], 0.0
    a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    for i in range(int(seconds * RATE)):
        y += a * (rng.uniform(-1, 1) - y)
        out.append(y * 3 * env(i / RATE, attack, decay))
    return out


def notes(freqs, step, length, decay=0.12, shape="tri"):
    """An arpeggio: each note starts `step` seconds after the last."""
    total = [0.0] * (int((step * (len(freqs) - 1) + length) * RATE) + len(freqs))
    for k, f in enumerate(freqs):
        tone = sweep(length, f, f * 1.002, decay=decay, shape=shape)
        sparkle = sweep(length, f * 2, f * 2.004, decay=decay / 2)
        start = int(k * step * RATE)
        for i, v in enumerate(tone):
            total[start + i] += 0.7 * v + 0.2 * sparkle[i]
    return total


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def write(name, samples, peak=0.5):
    top = max(1e-9, max(abs(s) for s in samples))
    # A short fade at the end so no effect clicks when it stops.
    fade = int(0.01 * RATE)
    frames = bytearray()
    for i, s in enumerate(samples):
        g = min(1.0, (len(samples) - i) / fade)
        frames += struct.pack("<h", int(round(s / top * peak * GAIN * g * 32767)))
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(28)
    C5, E5, G5, C6, E6, G6 = 523.25, 659.25, 783.99, 1046.5, 1318.5, 1568.0
    write("jump", mix(sweep(0.18, 320, 760, decay=0.07, shape="tri"), noise(0.12, 0.04, 2500, rng)), 0.4)
    write("land", mix(sweep(0.16, 140, 60, decay=0.05), noise(0.14, 0.03, 900, rng)), 0.45)
    write("star", notes([E6, G6 * 1.335], 0.05, 0.16, decay=0.06), 0.35)
    write("bag", notes([C5, E5, G5, C6], 0.045, 0.2, decay=0.08), 0.45)
    write("letter", notes([G5, C6, E6], 0.06, 0.22, decay=0.1, shape="sine"), 0.45)
    write("magnet", mix(sweep(0.45, 180, 900, attack=0.05, decay=0.3, shape="square"), sweep(0.45, 183, 905, attack=0.05, decay=0.3)), 0.3)
    write("x2", notes([C5, G5, C6, G6], 0.07, 0.22, decay=0.1, shape="square"), 0.3)
    write("hit", mix(noise(0.35, 0.09, 1800, rng), sweep(0.3, 110, 45, decay=0.1, shape="square")), 0.55)
    write("fall", mix(sweep(0.9, 900, 120, attack=0.02, decay=0.6, shape="tri"), noise(0.9, 0.5, 600, rng, attack=0.2)), 0.4)
    write("win", notes([C5, E5, G5, C6, E6, G6], 0.09, 0.5, decay=0.25), 0.5)
    write("continue", notes([G5, C6, G6], 0.08, 0.3, decay=0.15, shape="sine"), 0.45)
    write("click", mix(sweep(0.05, 1400, 900, attack=0.001, decay=0.015), noise(0.03, 0.008, 5000, rng)), 0.35)


if __name__ == "__main__":
    main()
