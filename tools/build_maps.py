#!/usr/bin/env python3
"""Builds the hand-built maps of the hand-sync songs (Id_Song 0 to 3) from their beats.

    python3 tools/build_maps.py            # writes assets/prefabs/maps/song0.json .. song3.json
    python3 tools/build_maps.py --check    # fails if the committed maps differ from what it would write

In hand-sync mode nothing in the game reads the beat list: the map's geometry alone puts the landings
on the beats. So this replays the runner at 60 Hz the way the game moves it (speed from 0, +0.03 a frame
up to the top speed, 0.9 again after every action) and places each action so that its landing falls on
a beat, with a star and a beat mark wherever the runner is on a beat while it runs.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import roof_dress  # noqa: E402  (beside this tool)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DT = 1.0 / 60.0
SPEED_STEP = 0.03
SPEED_TOP = 1.4
SPEED_AFTER_ACTION = 0.9
ROOF_Y = 2.4          # the runner starts at (0, 2.4, 0.2)
ROOF_THICKNESS = 3.0  # solid, thick roofs: the hand-sync body falls under gravity
ACTION_HAIR = 2e-4
LANDING_HAIR = 1e-4
LAND_EARLY = 0.003
MUSIC_DELAY = {0: 0.2, 1: 0.2, 2: 0.1, 3: 0.1}
BLOCKS = {0: 13, 1: 12, 2: 13, 3: 9}  # blocks switched on per trampoline; the map holds count+1

# name: (prefab, lead-in to the landing (s), whole length (s), landing z, end z, drop, gaps [(z0, z1)])
# Hurdles and long jumps take their lengths from the variant the runner is on (see `timing`).
ACTIONS = {
    "jump_buildings": ("prefabs/level/jump_buildings.json", 1.12, 1.62, 1.12, 1.62, 0.0, [(0.3, 0.95)]),
    "flip_jump": ("prefabs/level/flip_jump.json", 0.7, 0.7, 0.7, 0.7, 0.0, []),
    "jump_down": ("prefabs/level/jump_down.json", 1.27, 1.77, 1.27, 1.77, 0.5, [(0.3, 0.9)]),
    "police": ("prefabs/pieces/police_chase.json", None, None, None, 0.5, 0.0, []),
    "checkpoint": (None, None, None, None, 0.0, 0.0, []),
    # The hand-sync pair: run to the edge 0.5 s, drop onto the bed 1.1 s, thrown onto the far roof 1.3 s
    # (the landing), roll-out 0.5 s; distances at 1.4 units a second.
    "trampoline": ("prefabs/level/trampoline_sync.json", 2.9, 3.4, 4.06, 4.76, 0.0, [(0.75, 3.81)]),
    "hurdle": ("prefabs/level/hurdle_1.json", None, None, 0.8, 0.8, 0.0, []),
    "long_jump": ("prefabs/level/long_jump_1.json", None, None, 1.23, 1.73, 0.0, [(0.55, 1.08)]),
    "slide": ("prefabs/level/slide.json", 1.0, 1.0, 1.0, 1.0, 0.0, []),
    # Hand-sync narrow and long slides: straight to their end over the trigger's timeJump.
    "narrow_slide": ("prefabs/level/narrow_slide.json", 1.5, 1.5, 1.6, 1.6, 0.0, []),
    "long_slide": ("prefabs/level/long_slide.json", 2.0, 2.0, 2.2, 2.2, 0.0, []),
    # Runs on 0.7 s to the handle, drawn to the hold 0.2 s, along the cable 2 s, let go 0.667 s.
    "rope": ("prefabs/pieces/rope_slide_sync.json", 3.567, 3.567, 3.88, 3.88, 0.0, [(1.08, 3.28)]),
}
# Gaps the runner crosses at roof height (the long jump moves only its depth; the leap's height is the
# clip's): in hand-sync mode its body falls under gravity, so an unseen solid span holds it there.
BRIDGES = {"long_jump": (0.5, 1.13)}
HURDLE = [0.8, 1.0, 0.8]
LONG_LEAP, LONG_ROLL, LONG_RUN_UP = [0.73, 0.83, 0.7], [0.5, 0.4, 0.5], 0.5
# Actions whose landing clip calls ContinueMove at its end (clip length, s).
CLIP_CONTINUE = {"jump_down": 1.77}
# The hand-sync hurdle goes on by its clip's ContinueMove, which comes a frame after the move ends.
HURDLE_RESUME_FRAMES = 1
ROLL_FRAMES = 0  # the long jump's roll-out: whole frames beyond its own length
# The course of each song. Each entry starts a new block, except those marked "+" (same block as the
# one before). Block 0 is the start, the last the win platform. A trampoline's take-off switches on the
# next block, so each trampoline heads its own block and the blocks they switch on start hidden.
PATTERNS = {
    0: ["trampoline", "+flip_jump", "trampoline", "+hurdle", "trampoline", "+slide", "trampoline", "+long_jump",
        "jump_buildings", "checkpoint", "rope", "police", "jump_down", "+narrow_slide", "hurdle", "flip_jump",
        "long_jump"],
    1: ["trampoline", "+jump_buildings", "trampoline", "+hurdle", "trampoline", "+slide", "checkpoint", "rope",
        "police", "jump_down", "+long_slide", "long_jump", "flip_jump", "hurdle", "jump_buildings"],
    2: ["trampoline", "+hurdle", "trampoline", "+flip_jump", "trampoline", "+long_jump", "trampoline", "+slide",
        "checkpoint", "rope", "police", "jump_down", "+narrow_slide", "jump_buildings", "hurdle", "long_jump",
        "flip_jump"],
    3: ["trampoline", "+slide", "trampoline", "+hurdle", "trampoline", "+long_jump", "checkpoint", "rope",
        "police", "+long_slide", "jump_buildings", "flip_jump"],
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
        self.reset_at = None  # frame of a landing clip's own ContinueMove, if one is due

    def step(self):
        if self.reset_at is not None and self.t >= self.reset_at - 1e-9:
            self.speed, self.reset_at = SPEED_AFTER_ACTION, None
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

    def clip_continue(self, crossing, clip_length):
        """A landing clip that calls ContinueMove at its end once more: it starts the frame the
        contact is seen (the frame after the one the crossing shows in) and its event fires at the
        first frame at or past its length; the runner is back at 0.9 from the step after."""
        seen = (math.ceil(crossing / DT - 1e-9) + 1) * DT
        self.reset_at = math.ceil((seen + clip_length) / DT - 1e-6) * DT

    def after_action(self, t, z, late_frames=0):
        """An action due to end at time t left the runner at z: it goes on at 0.9."""
        # The action's moves end a hair (0.2 ms) early so rounding never costs a frame: the run goes
        # on from the first frame at or past that, catching up the part of the frame it lost.
        frame = math.ceil((t - ACTION_HAIR) / DT - 1e-9) + late_frames
        self.t = frame * DT
        self.speed = SPEED_AFTER_ACTION
        self.z = z + self.speed * max(0.0, self.t - t)


    def after_roll(self, leap_end, z, roll):
        """A hand-sync long jump: the run goes on as the leap lands, while a plain roll-out move (timed
        from the frame the leap ended) carries the runner to z; the run's speed builds up meanwhile."""
        frame = math.ceil((leap_end - ACTION_HAIR) / DT - 1e-9)
        frames = int(round(roll / DT)) + ROLL_FRAMES
        self.speed = SPEED_AFTER_ACTION
        for _ in range(frames):
            if self.speed < SPEED_TOP:
                self.speed = f32(self.speed + SPEED_STEP)
        self.t = (frame + frames) * DT
        self.z = z


def landing_time(beat):
    """When to land for a beat, in run time. A landing shows at the first frame at or past it, so a
    few milliseconds early centres its error on the beat; and never right at a frame boundary,
    where float rounding of the moves decides between two frames."""
    t = beat - LAND_EARLY
    frac = (t / DT) % 1.0
    if frac < 0.08 or frac > 0.92:
        t -= 0.15 * DT
    return t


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
    if name == "Roof":
        # A building under the roof, like the generated city's: window facade and cornice, drawn only.
        roof_dress.dressed(node, (0.8, ROOF_THICKNESS, z1 - z0))
    return node


def checkpoint(y, z):
    """A continue checkpoint across the roof: two teal posts and a banner."""
    posts = [{"name": "Post", "position": [x, 0.18, 0], "scale": [0.02, 0.36, 0.02], "components": [
        {"type": "MeshRenderer", "fields": {"primitive": "box", "material": {"inline": {"color": "#2EC4B6"}}}}]}
        for x in (-0.38, 0.38)]
    posts.append({"name": "Banner", "position": [0, 0.37, 0], "scale": [0.78, 0.04, 0.01], "components": [
        {"type": "MeshRenderer", "fields": {"primitive": "box", "material": {"inline": {"color": "#CBF3F0", "unlit": True}}}}]})
    return {"name": "Checkpoint", "position": [0, y, round(z, 4)], "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.2, 0], "size": [0.8, 0.4, 0.05]}},
        {"type": "TriggerContinue", "fields": {}}], "children": posts}


def barrier(y, z):
    """A red barrier on the left of the roof, clear of a runner in the middle."""
    return {"name": "Barrier", "position": [-0.22, y, round(z, 4)], "children": [
        {"name": "Block", "position": [0, 0.125, 0], "scale": [0.2, 0.25, 0.08], "components": [
            {"type": "MeshRenderer", "fields": {"primitive": "box", "material": {"inline": {"color": "#C0392B"}}}}]},
        {"name": "Stripe", "position": [0, 0.2, -0.042], "scale": [0.2, 0.04, 0.005], "components": [
            {"type": "MeshRenderer", "fields": {"primitive": "box", "material": {"inline": {"color": "#F4D35E", "unlit": True}}}}]},
        {"name": "Hit", "tag": "Die", "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.125, 0], "size": [0.2, 0.25, 0.08]}}]}]}


def build(song_id, beats):
    """The map's blocks: block 0 the start, one action per block, the last the win platform."""
    runner = Runner()
    delay = MUSIC_DELAY[song_id]
    pattern = PATTERNS[song_id]
    end_music = beats[-1]
    # Actions spread over the song, leaving room for the run to the win platform.
    spacing = (end_music - 4.0) / (len(pattern) + 1)
    blocks = [{"name": "Block0", "children": [
        {"name": "Fall", "prefab": "prefabs/props/kill_zone.json", "position": [0, 0, 0]}]}]
    y = ROOF_Y
    roof_start, roof_block = -1.0, blocks[0]
    pending = iter(beats)
    beat_ahead = next(pending)
    current = blocks[0]

    def mark_running_beats(until):
        """A star and a beat mark wherever the runner is on a beat before run time `until`."""
        nonlocal beat_ahead
        while beat_ahead is not None and beat_ahead + delay < until - 0.05:
            if beat_ahead + delay > runner.t:
                z = runner.run_until(beat_ahead + delay)
                current["children"].append(
                    {"name": "Star", "prefab": "prefabs/level/star.json", "position": [0, y, round(z, 4)]})
                current["children"].append({"name": "BeatMark", "position": [0, y, round(z, 5)]})
            beat_ahead = next(pending, None)

    # Running between the actions, spread evenly over the song.
    busy = sum(ACTIONS[e.lstrip("+")][2] or (6.0 if e == "police" else 3.0) for e in pattern)
    gap = (end_music - 8.0 - busy) / (len(pattern) + 1)
    assert gap > 1.0, "song %d: %.2f s between actions is too little" % (song_id, gap)
    next_music = gap + 1.0
    hurdles = leaps = 0
    total_trampolines = sum(1 for e in pattern if e.lstrip("+") == "trampoline")
    trampolines = 0
    index = 0
    block = None
    for i, entry in enumerate(pattern):
        kind = entry.lstrip("+")
        if not entry.startswith("+") or block is None:
            index += 1
            block = {"name": "Block%d" % index, "children": []}
            # Block k + 1 is switched on by the k-th trampoline's take-off, so it starts hidden; the
            # k-th trampoline must then sit in block k at the latest.
            if 2 <= index <= total_trampolines + 1:
                block["active"] = False
            if kind == "trampoline":
                assert index == trampolines + 1, "song %d: trampoline %d is not in block %d" % (song_id, trampolines + 1, index)
            blocks.append(block)
        prefab, lead, length, land, end, drop, gaps = ACTIONS[kind]
        if kind == "hurdle":
            lead = length = HURDLE[hurdles % 3]
            hurdles += 1
        leap = None
        if kind == "long_jump":
            v = leaps % 3
            leaps += 1
            leap = LONG_LEAP[v]
            lead = LONG_RUN_UP + leap
        if kind == "police":
            # Police: no timing of its own; the runner crosses its platform running.
            mark_running_beats(next_music + delay)
            tz = runner.run_until(next_music + delay)
            current = block
            block["children"].append({"name": "Police", "prefab": prefab, "position": [0, y, round(tz, 4)]})
            next_music += gap + 6.0
        elif kind == "checkpoint":
            # A checkpoint, then a barrier beside the middle of the roof: the runner passes it running
            # straight; one steered into it falls and a continue starts it at the checkpoint again.
            mark_running_beats(next_music + delay)
            tz = runner.run_until(next_music + delay)
            current = block
            block["children"].append(checkpoint(y, tz))
            block["children"].append(barrier(y, tz + 1.6))
            next_music += 2.2
        else:
            beat = next(b for b in beats if b - lead >= next_music)
            tc = landing_time(beat + delay) - lead
            mark_running_beats(tc)
            tz = round(runner.run_until(tc), 5)  # as written, so the marks sit where the anchors are
            assert kind != "rope" or runner.speed >= SPEED_TOP, "song %d: the rope needs the top speed" % song_id
            current = block
            block["children"].append({"name": kind, "prefab": prefab, "position": [0, y, tz]})
            # A hair before the landing point: the runner reaches it as the jump ends, not in the
            # roll-out after.
            block["children"].append({"name": "BeatMark", "position": [0, y - drop, round(tz + land - LANDING_HAIR, 5)]})
            # And a star where it lands, on that beat.
            block["children"].append({"name": "Star", "prefab": "prefabs/level/star.json",
                                      "position": [0, y - drop, round(tz + land, 4)]})
            if gaps:
                # One roof up to the gap, with no seam under a landing: a body standing on two
                # boxes meets the inner edge between them.
                roof_block["children"].append(box("Roof", roof_start, tz + gaps[0][0], y))
                roof_start, roof_block = tz + gaps[0][1], block
            if kind in BRIDGES:
                z0, z1 = BRIDGES[kind]
                bridge = box("Bridge", tz + z0, tz + z1, y)
                bridge["components"] = [c for c in bridge["components"] if c["type"] != "MeshRenderer"]
                block["children"].append(bridge)
            y -= drop
            if leap is not None:
                runner.after_roll(tc + lead, tz + end, LONG_ROLL[(leaps - 1) % 3])
                length = runner.t - tc
            else:
                runner.after_action(tc + length, tz + end, HURDLE_RESUME_FRAMES if kind == "hurdle" else 0)
            if kind in CLIP_CONTINUE:
                runner.clip_continue(tc, CLIP_CONTINUE[kind])
            if kind == "trampoline":
                trampolines += 1
            # Beats the action holds the runner through get no star.
            while beat_ahead is not None and beat_ahead + delay < tc + length + 0.05:
                beat_ahead = next(pending, None)
            next_music = tc + length - delay + gap
    mark_running_beats(end_music + delay)
    # The win platform at the last beat.
    wz = runner.run_until(end_music + delay)
    roof_block["children"].append(box("Roof", roof_start, wz + 13, y))
    blocks.append({"name": "Block%d" % (index + 1), "children": [
        {"name": "Win", "prefab": "prefabs/level/win.json", "position": [0, y, round(wz, 4)]}]})
    return blocks


def write_map(song_id, beats, check=False):
    blocks = build(song_id, beats)
    count = BLOCKS[song_id]
    assert len(blocks) == count + 1, "song %d: %d blocks, the map needs %d" % (song_id, len(blocks), count + 1)
    names = {0: "MapSong0", 1: "DonLetMe", 2: "Monody", 3: "Nonono"}
    doc = {"objects": [{"name": names[song_id], "children": blocks}]}
    path = os.path.join(ROOT, "assets/prefabs/maps/song%d.json" % song_id)
    text = json.dumps(doc, indent=1) + "\n"
    if check:
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            print("differs: %s" % os.path.relpath(path, ROOT))
            return False
        return True
    with open(path, "w") as fh:
        fh.write(text)
    marks = sum(1 for b in blocks for c in b["children"] if c["name"] == "BeatMark")
    stars = sum(1 for b in blocks for c in b["children"] if c["name"] == "Star")
    print("%s: %d blocks, %d beat marks, %d stars" % (os.path.relpath(path, ROOT), len(blocks), marks, stars))
    return True


def main(check=False):
    with open(os.path.join(ROOT, "assets/songs/catalog.json")) as fh:
        songs = json.load(fh)["songs"]
    os.makedirs(os.path.join(ROOT, "assets/prefabs/maps"), exist_ok=True)
    ok = True
    for s in songs:
        if s["Id_Song"] in PATTERNS:
            ok = write_map(s["Id_Song"], hand_sync_beats(s["Time_Beat"]), check) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    check = "--check" in sys.argv
    sys.exit(main(check))
