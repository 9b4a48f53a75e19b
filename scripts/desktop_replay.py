#!/usr/bin/env python3
"""Replays a recorded pointer script as X mouse events on the game window, in real time.

The script's frames are 60 Hz updates counted from the run's start; the first press is the tap on the
start panel, so everything is timed from the moment that tap is sent. The tap goes out once the game
has placed its level (its log says "Total Time") and its window exists. The game keeps its clock on
the audio device's, which need not run at the system clock's rate: with the device's output file
given, each event waits until the device has taken as much sound as the game has run since the tap.
  desktop_replay.py POINTER_SCRIPT GAME_LOG GAME_PID [AUDIO_FILE]
"""
import os
import subprocess
import sys
import time


def xdo(*args):
    return subprocess.run(["xdotool", *args], stderr=subprocess.DEVNULL).returncode == 0


def main():
    script, log, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    audio = sys.argv[4] if len(sys.argv) > 4 else None

    def audio_seconds():
        try:
            return os.path.getsize(audio) / (44100 * 4)  # 16-bit stereo at 44.1 kHz
        except (OSError, TypeError):
            return None
    lines = open(script).read().split("\n")
    if not lines or not lines[0].startswith("skybeat-input"):
        sys.exit("desktop_replay: not a pointer script: " + script)
    step = 1 / 60
    events = []
    for line in lines[1:]:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "step":
            step = float(parts[1])
            continue
        events.append((int(parts[0]), parts[1], float(parts[2]), float(parts[3])))
    if not events:
        sys.exit("desktop_replay: no events in " + script)

    deadline = time.monotonic() + 60
    window = None
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except OSError:
            sys.exit("desktop_replay: the game ended before it was ready")
        placed = os.path.exists(log) and "Total Time" in open(log, errors="replace").read()
        if placed and window is None:
            out = subprocess.run(["xdotool", "search", "--name", "Skybeat"], capture_output=True, text=True)
            window = out.stdout.split()[0] if out.stdout.split() else None
        if placed and window:
            break
        time.sleep(0.05)
    else:
        sys.exit("desktop_replay: the game window did not come up")
    time.sleep(0.5)  # the start panel's first frames

    first = events[0][0]
    start = time.monotonic()
    audio_start = audio_seconds()
    seen = {"size": audio_start, "at": start}

    def device_seconds():
        """Seconds of sound the device has taken since the tap, between its buffers by the clock."""
        now = time.monotonic()
        size = audio_seconds()
        if audio_start is None or size is None:
            return now - start
        if size != seen["size"]:
            seen["size"], seen["at"] = size, now
        return size - audio_start + min(now - seen["at"], 1024 / 44100)

    for frame, kind, x, y in events:
        # The game takes the tap at its next update, up to a frame after it is sent: the rest follow a
        # frame late so they land on their recorded updates, give or take one.
        game_seconds = (frame - first + (1 if frame > first else 0)) * step
        while device_seconds() < game_seconds:
            time.sleep(0.002)
        xi, yi = str(round(x)), str(round(y))
        if kind == "down":
            sent = xdo("mousemove", "--window", window, xi, yi, "mousedown", "1")
        elif kind == "up":
            sent = xdo("mousemove", "--window", window, xi, yi, "mouseup", "1")
        else:
            sent = xdo("mousemove", "--window", window, xi, yi)
        if not sent:
            print(f"desktop_replay: the game window is gone at frame {frame} (the run ended)")
            return
    elapsed = time.monotonic() - start
    print(f"desktop_replay: sent {len(events)} pointer events over {elapsed:.1f} s; "
          f"the audio device ran at {device_seconds() / elapsed:.4f} of the system clock")


if __name__ == "__main__":
    main()
