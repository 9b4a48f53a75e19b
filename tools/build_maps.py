#!/usr/bin/env python3
"""Builds the hand-built maps of the hand-sync songs (Id_Song 0 to 3) from their beats.

    python3 tools/build_maps.py            # writes assets/prefabs/maps/song0.json .. song3.json

In hand-sync mode nothing in the game reads the beat list: the map's geometry alone puts the landings
on the beats. So this replays the runner at 60 Hz the way the game moves it (speed from 0, +0.03 a frame
up to the top speed, 0.9 again after every action) and places each action so that its landing falls on
a beat, with a star and a beat mark wherever the runner is on a beat while it runs.
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DT = 1.0 / 60.0
SPEED_STEP = 0.03
SPEED_TOP = 1.4
SPEED_AFTER_ACTION = 0.9
ROOF_Y = 2.4          # the runner starts at (0, 2.4, 0.2)
ROOF_THICKNESS = 3.0  # solid, thick roofs: the hand-sync body falls under gravity
MUSIC_DELAY = {0: 0.2, 1: 0.2, 2: 0.1, 3: 0.1}
BLOCKS = {0: 13, 1: 12, 2: 13, 3: 9}  # blocks switched on per trampoline; the map holds count+1

# name: (prefab, lead-in to the landing (s), whole length (s), landing z, end z, drop, gaps [(z0, z1)])
ACTIONS = {
    "jump_buildings": ("prefabs/level/jump_buildings.json", 1.12, 1.62, 1.12, 1.62, 0.0, [(0.3, 0.95)]),
    "flip_jump": ("prefabs/level/flip_jump.json", 0.7, 0.7, 0.7, 0.7, 0.0, []),
    "jump_down": ("prefabs/level/jump_down.json", 1.27, 1.77, 1.27, 1.77, 0.5, [(0.3, 0.9)]),
    "police": ("prefabs/pieces/police_chase.json", None, None, None, 0.5, 0.0, []),
}
# The course of each song, one action per block (block 0 is the start, the last the win platform).
PATTERNS = {
    0: ["flip_jump", "jump_buildings", "police", "flip_jump", "jump_down", "jump_buildings", "flip_jump",
        "jump_buildings", "jump_down", "police", "flip_jump", "jump_buildings"],
    1: ["jump_buildings", "flip_jump", "police", "jump_down", "flip_jump", "jump_buildings", "flip_jump",
        "jump_down", "jump_buildings", "police", "flip_jump"],
    2: ["flip_jump", "jump_buildings", "flip_jump", "police", "jump_down", "flip_jump", "jump_buildings",
        "flip_jump", "jump_down", "jump_buildings", "police", "flip_jump"],
    3: ["jump_buildings", "flip_jump", "police", "jump_down", "jump_buildings", "flip_jump", "jump_down",
        "flip_jump"],
}


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def hand_sync_beats(text):
    """The kept beats of hand-sync mode: equal neighbours collapse to the last, the last two drop."""
    fields = text.split("#")
    return [float(fields[j]) for j in range(len(fields) - 2) if fields[j] != fields[j + 1]]


class Runner:
    """The runner's forward motion, frame by frame, in seconds since the run started."""

    def __init__(self):
        self.t, self.z, self.speed = 0.0, 0.2, 0.0

    def step(self):
        if self.speed < SPEED_TOP:
            self.speed = f32(self.speed + SPEED_STEP)
        self.t += DT
        self.z += self.speed * DT

    def run_until(self, t):
        """Runs to time t; returns the z there (within a frame, the move is straight)."""
        while self.t + DT <= t + 1e-12:
            self.step()
        nxt = self.speed if self.speed >= SPEED_TOP else f32(self.speed + SPEED_STEP)
        return self.z + nxt * (t - self.t)

    def after_action(self, t, z):
        """An action ended at time t (between frames) with the runner at z: it goes on at 0.9."""
        # The game moves it on from the frame after, catching up the part of the frame it lost.
        frame = int(t / DT + 1e-9) + 1
        self.t = frame * DT
        self.speed = SPEED_AFTER_ACTION
        self.z = z + (self.speed) * (self.t - t)


def box(name, z0, z1, y_top, solid=True, material="materials/level.json"):
    node = {
        "name": name,
        "layer": 8,
        "position": [0, round(y_top - ROOF_THICKNESS / 2, 4), round((z0 + z1) / 2, 4)],
        "scale": [0.8, ROOF_THICKNESS, round(z1 - z0, 4)],
        "components": [{"type": "MeshRenderer", "fields": {"primitive": "box", "material": material}}],
    }
    if solid:
        node["components"].append({"type": "BoxCollider", "fields": {"center": [0, 0, 0], "size": [1, 1, 1]}})
    return node


def build(song_id, beats):
    runner = Runner()
    delay = MUSIC_DELAY[song_id]
    pattern = PATTERNS[song_id]
    end_music = beats[-1]
    # Actions spread evenly over the song, leaving room for the run to the win platform.
    spacing = (end_music - 4.0) / (len(pattern) + 1)
    blocks = [{"name": "Block0", "children": []}]
    y = ROOF_Y
    roof_start = -1.0
    cursor = blocks[0]
    marks = []  # (block, kind, z, y, beat)
    busy = []   # music times an action holds the runner
    next_music = spacing
    for i, kind in enumerate(pattern):
        block = {"name": "Block%d" % (i + 1), "children": []}
        prefab, lead, length, land, end, drop, gaps = ACTIONS[kind]
        if lead is None:
            # Police: no timing of its own; the runner crosses its platform running.
            tz = runner.run_until(next_music + delay)
            cursor["children"].append(box("Roof", roof_start, tz, y))
            block["children"].append({"name": "Police", "prefab": prefab, "position": [0, y, round(tz, 4)]})
            roof_start = tz + end
            next_music += spacing
        else:
            beat = next(b for b in beats if b - lead >= next_music)
            tc = beat - lead + delay
            tz = runner.run_until(tc)
            cursor["children"].append(box("Roof", roof_start, tz + (gaps[0][0] if gaps else end), y))
            block["children"].append({"name": kind, "prefab": prefab, "position": [0, y, round(tz, 4)]})
            marks.append((block, tz + land, y - drop, beat, False))
            busy.append((tc - delay, tc - delay + length))
            roof_start = tz + (gaps[0][1] if gaps else end)
            y -= drop
            runner.after_action(tc + length, tz + end)
            next_music = beat + spacing * 0.5 if (i + 1) % 2 else beat + spacing
        blocks.append(block)
        cursor = block
    # The win platform, a little after the last beat.
    wz = runner.run_until(end_music + delay)
    cursor["children"].append(box("Roof", roof_start, wz, y))
    win = {"name": "Block%d" % (len(pattern) + 1), "children": [
        {"name": "Win", "prefab": "prefabs/level/win.json", "position": [0, y, round(wz, 4)]},
        box("RoofUnderWin", wz, wz + 13, y)]}
    blocks.append(win)
    # Stars and beat marks on the beats the runner runs through.
    probe = Runner()
    holding = list(zip(busy, [None] * len(busy)))
    ai = 0
    for b in beats:
        if b >= end_music:
            break
        if any(s - 0.05 <= b <= e + 0.05 for s, e in busy):
            continue
        marks.append((None, None, None, b, True))
    # Replay once more to find where each running beat is.
    return blocks, marks, delay


def write_map(song_id, beats):
    blocks, marks, delay = build(song_id, beats)
    # Running beats: the runner's z then; replay the motion with the actions held.
    landing = sorted([(m[3], m) for m in marks if not m[4]], key=lambda p: p[0])
    run = Runner()
    starts = []
    for block in blocks:
        for c in block["children"]:
            if "prefab" in c and c["name"] in ACTIONS:
                starts.append(c)
    stars = []
    # Rebuild the runner timeline by walking the actions in order.
    acts = [c for c in starts if ACTIONS[c["name"]][1] is not None]
    timeline = []
    for c in acts:
        _, lead, length, land, end, drop, _ = ACTIONS[c["name"]]
        timeline.append((c["position"][2], lead, length, end))
    idx = 0
    running_beats = [m[3] for m in marks if m[4]]
    for b in running_beats:
        t = b + delay
        while idx < len(timeline):
            tz, lead, length, end = timeline[idx]
            tc = None
            # When does the runner reach this trigger?
            probe_z = run.run_until(t)
            if probe_z < tz:
                break
            # It reached the trigger before t: replay the action.
            lo, hi = run.t - DT, run.t + DT
            # The trigger's crossing time, from the run.
            tmp = Runner()
            tmp.t, tmp.z, tmp.speed = run.t, run.z, run.speed
            tc = find_time(run, tz)
            run.after_action(tc + length, tz + end)
            idx += 1
        z = run.run_until(t)
        y = height_at(blocks, z)
        stars.append((z, y, b))
    # Put every mark into the block whose span holds it.
    spans = block_spans(blocks)
    for z, y, b in stars:
        blk = owner(spans, blocks, z)
        blk["children"].append({"name": "Star", "prefab": "prefabs/level/star.json", "position": [0, round(y, 4), round(z, 4)]})
        blk["children"].append({"name": "BeatMark", "position": [0, round(y, 4), round(z, 5)]})
    for _, m in landing:
        blk, z, y, b, _ = m
        blk["children"].append({"name": "BeatMark", "position": [0, round(y, 4), round(z, 5)]})
    children = list(blocks)
    children[0]["children"].append({"name": "Fall", "prefab": "prefabs/props/kill_zone.json", "position": [0, 0, 0]})
    names = {0: "MapSong0", 1: "DonLetMe", 2: "Monody", 3: "Nonono"}
    doc = {"objects": [{"name": names[song_id], "children": children}]}
    path = os.path.join(ROOT, "assets/prefabs/maps/song%d.json" % song_id)
    with open(path, "w") as fh:
        json.dump(doc, fh, indent=1)
        fh.write("\n")
    print("%s: %d blocks, %d landings, %d beat stars" % (os.path.relpath(path, ROOT), len(blocks), len(landing), len(stars)))


def find_time(run, tz):
    """Runs until the runner crosses z = tz; returns the crossing time."""
    while True:
        nxt = run.speed if run.speed >= SPEED_TOP else f32(run.speed + SPEED_STEP)
        if run.z + nxt * DT >= tz:
            return run.t + (tz - run.z) / nxt
        run.step()


def block_spans(blocks):
    spans = []
    for b in blocks:
        zs = [c["position"][2] for c in b["children"] if "position" in c]
        spans.append(min(zs) if zs else None)
    return spans


def owner(spans, blocks, z):
    best = blocks[0]
    for s, b in zip(spans, blocks):
        if s is not None and s <= z:
            best = b
    return best


def height_at(blocks, z):
    for b in blocks:
        for c in b["children"]:
            if c["name"].startswith("Roof"):
                cz, sz = c["position"][2], c["scale"][2]
                if cz - sz / 2 - 1e-6 <= z <= cz + sz / 2 + 1e-6:
                    return c["position"][1] + ROOF_THICKNESS / 2
    return ROOF_Y


def main():
    with open(os.path.join(ROOT, "assets/songs/catalog.json")) as fh:
        songs = json.load(fh)["songs"]
    os.makedirs(os.path.join(ROOT, "assets/prefabs/maps"), exist_ok=True)
    for s in songs:
        if s["Id_Song"] in PATTERNS:
            write_map(s["Id_Song"], hand_sync_beats(s["Time_Beat"]))


if __name__ == "__main__":
    main()
