#!/usr/bin/env python3
"""Writes the action level pieces (prefabs/level/*.json) and the materials and prop animations they use.

Every piece starts at its origin and runs along +z at 1 unit per second of action; child 0 is its end
marker. Triggers stand 0.15 above the roof with their back face at z = 0; their children are the
anchors the contact handler reads, so anchor positions below are given in piece coordinates and
written relative to the trigger. Durations come from game/player/action_times.h (kept in step by
the piece test). Run from the repository root: tools/make_pieces.py
"""
import json
import os
import sys

import roof_dress

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
TRIGGER_Y = 0.15

# Durations (seconds) as in game/player/action_times.h.
HURDLE = [0.8, 1.0, 0.8]
LONG_RUN_UP, LONG_LEAP, LONG_ROLL = 0.5, [0.73, 0.83, 0.7], 0.5
TRAMP_RUN_UP, TRAMP_DOWN, TRAMP_UP, ROLL = 0.5, 1.1, 1.3, 0.5
WINDOW_PATH, WINDOW_LANDING = 1.1, 0.45
WALL_RUN_UP, WALL_CLIP, WALL_HEIGHT = 0.4, 1.2, 0.45


def r(v):
    return round(v, 4)


def vec(v):
    return [r(x) for x in v]


def box(name, center, size, material, layer=None, primitive="box", rotation=None):
    o = {"name": name}
    if layer is not None:
        o["layer"] = layer
    o["position"] = vec(center)
    if rotation:
        o["rotation"] = vec(rotation)
    o["scale"] = vec(size)
    o["components"] = [{"type": "MeshRenderer", "fields": {"primitive": primitive, "material": material}}]
    return o


def roof(name, z0, z1, top=0.0, depth=3.0):
    """A building's roof from z0 to z1, its top at `top` (solid ground of layer 8)."""
    slab = box(name, (0, top - depth / 2, (z0 + z1) / 2), (0.8, depth, z1 - z0), "materials/level.json", layer=8)
    return roof_dress.dressed(slab, (0.8, depth, z1 - z0))


def anchor(name, pos, oid=None):
    o = {"name": name, "position": vec((pos[0], pos[1] - TRIGGER_Y, pos[2]))}
    if oid:
        o["id"] = oid
    return o


def trigger(tag, anchors, components=(), size=(0.8, 0.3, 0.04), name="Trigger"):
    return {
        "name": name,
        "tag": tag,
        "position": [0, TRIGGER_Y, 0],
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, 0.02], "size": list(size)}}]
        + list(components),
        "children": anchors,
    }


def piece(name, pid, time_anim, time_beat, end, children):
    return {
        "objects": [
            {
                "name": name,
                "components": [
                    {
                        "type": "GetInfoAnimation",
                        "fields": {"canEditOnRemote": True, "idRemote": pid, "timeAnim": r(time_anim), "timeBeat": r(time_beat)},
                    }
                ],
                "children": [{"name": "End", "position": vec(end)}] + children,
            }
        ]
    }


# ---- hurdles (4, 5, 6) ----

def hurdle(v):
    a = HURDLE[v - 1]
    zc = a * 0.45
    parts = [roof("Roof", 0, a)]
    height = [0.12, 0.16, 0.12][v - 1]
    # Two posts and striped bars, red and white: a barrier to jump.
    for x in (-0.36, 0.36):
        parts.append(box("Post", (x, height / 2, zc), (0.03, height, 0.03), "materials/hurdle_white.json"))
        parts.append(box("Foot", (x, 0.005, zc), (0.05, 0.01, 0.12), "materials/metal.json"))
    bars = [height] if v != 3 else [height, height * 0.55]
    for y in bars:
        for i in range(6):
            x = -0.3 + i * 0.12
            mat = "materials/beacon.json" if i % 2 == 0 else "materials/hurdle_white.json"
            parts.append(box("Bar", (x, y - 0.015, zc), (0.12, 0.03, 0.02), mat))
    trig = trigger("NhayVuotRao", [anchor("Target", (0, 0, a))], [{"type": "SetIdAnim", "fields": {"idAnim": v}}])
    return piece(f"Hurdle{v}", 3 + v, a, a, (0, 0, a), [{"name": "Body", "children": parts}, trig])


# ---- long jumps (7, 8, 9) ----

def long_jump(v):
    leap = LONG_LEAP[v - 1]
    dist = leap  # at running speed: a piece is as long as its action
    lay, land = LONG_RUN_UP, LONG_RUN_UP + dist
    lan = land + LONG_ROLL
    a = LONG_RUN_UP + leap + (0 if v == 2 else LONG_ROLL)
    end = land if v == 2 else lan
    parts = [
        roof("NearRoof", 0, lay + 0.05),
        # The edge: a bright strip where the runner takes off.
        box("Edge", (0, 0.004, lay + 0.04), (0.8, 0.008, 0.02), "materials/hurdle_white.json"),
        roof("FarRoof", land - 0.15, end),
        box("FarEdge", (0, 0.004, land - 0.14), (0.8, 0.008, 0.02), "materials/hurdle_white.json"),
        # Down in the gap: the street far below.
        box("Street", (0, -2.5, (lay + land) / 2), (1.6, 0.05, land - lay), "materials/metal.json"),
    ]
    trig = trigger(
        "nhayxa",
        [anchor("LayDa", (0, 0, lay)), anchor("Jump", (0, 0, land)), anchor("Lan", (0, 0, lan))],
        [{"type": "SetIdAnim", "fields": {"idAnim": v}}],
    )
    return piece(f"LongJump{v}", 6 + v, a, lay + leap, (0, 0, end), [{"name": "Body", "children": parts}, trig])


# ---- wall climb (14) ----

def wall_climb():
    # The runner stops at the wall's foot; the climbing clip carries it up the wall and over the top
    # (WALL_OVER forward), and it runs the last step to the piece's end by the end of the climb.
    foot = WALL_RUN_UP
    face = foot + 0.045
    h = WALL_HEIGHT
    end = WALL_CLIP
    parts = [roof("Roof", 0, face), roof("WallTop", face, end, top=h)]
    # The wall: a brick face up to the roof above, ledges to climb by and a coping on top.
    parts.append(box("Face", (0, h / 2, face - 0.0025), (0.8, h, 0.005), "materials/brick.json"))
    for y in (0.1, 0.21, 0.32):
        parts.append(box("Ledge", (0, y, face - 0.01), (0.8, 0.018, 0.02), "materials/metal.json"))
    parts.append(box("Coping", (0, h + 0.01, face + 0.02), (0.84, 0.02, 0.06), "materials/hurdle_white.json"))
    trig = trigger("NhayDuTuong", [anchor("LayDa", (0, 0, foot))])
    return piece("WallClimb", 14, WALL_CLIP, WALL_CLIP, (0, h, end), [{"name": "Body", "children": parts}, trig])


# ---- trampoline (15) ----

def trampoline_model():
    """The trampoline: a round blue bed in a dark frame on four legs; its animator bounces the bed."""
    leg_h = 0.2
    model = [
        box("Bed", (0, -0.005, 0), (0.72, 0.01, 0.6), "materials/trampoline_bed.json", primitive="cylinder"),
        box("Frame", (0, -0.012, 0), (0.8, 0.016, 0.68), "materials/trampoline_frame.json", primitive="cylinder"),
    ]
    for x, z in ((-0.3, -0.22), (0.3, -0.22), (-0.3, 0.22), (0.3, 0.22)):
        model.append(box("Leg", (x, -leg_h / 2, z), (0.02, leg_h, 0.02), "materials/trampoline_frame.json"))
    return model


def trampoline():
    edge = TRAMP_RUN_UP
    bed = edge + 1.05
    land = bed + 1.35
    roll = land + ROLL
    bed_y = -0.6
    a = TRAMP_RUN_UP + TRAMP_DOWN + TRAMP_UP + ROLL
    parts = [
        roof("NearRoof", 0, edge + 0.05),
        roof("Yard", edge + 0.05, land - 0.2, top=bed_y - 0.2),
        roof("FarRoof", land - 0.2, roll),
    ]
    model = trampoline_model()
    tramp = {
        "name": "Trampoline",
        "id": "tramp",
        "tag": "NhayLenTuTrampoline",
        # Piece coordinates (0, bed_y, bed) written relative to the trigger.
        "position": vec((0, bed_y - TRIGGER_Y, bed)),
        "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.1, 0], "size": [0.6, 0.2, 0.5]}},
            {"type": "Animator", "fields": {"controller": "anim/trampoline.controller.json"}},
            {"type": "SetTarget", "fields": {"targetEnd": {"ref": "#tland"}, "targetLon": {"ref": "#troll"}}},
        ],
        "children": model,
    }
    trig = trigger(
        "NhayXuongTrampoline",
        [
            anchor("Edge", (0, 0, edge)),
            anchor("Bed", (0, bed_y, bed), "tbed"),
            anchor("Landing", (0, 0, land), "tland"),
            anchor("RollEnd", (0, 0, roll), "troll"),
            tramp,
        ],
        [{"type": "SetTarget", "fields": {"targetEnd": {"ref": "#tbed"}, "highJump": 0.4}}],
    )
    b = TRAMP_RUN_UP + TRAMP_DOWN + TRAMP_UP
    return piece("Trampoline", 15, a, b, (0, 0, roll), [{"name": "Body", "children": parts}, trig])


# ---- trampoline pair of the hand-built maps (hand-sync) ----
# The hand-sync trampoline comes in two triggers: "NhayXuongTrampoline" (the run to the edge and the drop
# onto the bed) and "NhayLenTuTrampoline" on the trampoline itself (the throw onto the far roof and the
# roll-out). The maps run at the hand-sync top speed, so distances are SYNC_SPEED units per second.
SYNC_SPEED = 1.4


def trampoline_sync():
    edge = TRAMP_RUN_UP * SYNC_SPEED
    bed = edge + TRAMP_DOWN * SYNC_SPEED
    land = bed + TRAMP_UP * SYNC_SPEED
    roll = land + ROLL * SYNC_SPEED
    bed_y = -0.6
    a = TRAMP_RUN_UP + TRAMP_DOWN + TRAMP_UP + ROLL
    parts = [
        roof("NearRoof", 0, edge + 0.05),
        roof("Yard", edge + 0.05, land - 0.25, top=bed_y - 0.2),
        roof("FarRoof", land - 0.25, roll),
        # A low wall at the yard's far side, so the drop and the throw read as down and back up.
        box("YardWall", (0, (bed_y - 0.2) / 2, land - 0.27), (0.8, -(bed_y - 0.2), 0.04), "materials/brick.json"),
    ]
    model = trampoline_model()
    tramp = {
        "name": "Trampoline",
        "tag": "NhayLenTuTrampoline",
        # Piece coordinates (0, bed_y, bed) written relative to the trigger.
        "position": vec((0, bed_y - TRIGGER_Y, bed)),
        "components": [
            # Tall enough that the runner meets it well before the drop lands.
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.2, 0], "size": [0.6, 0.4, 0.5]}},
            {"type": "Animator", "fields": {"controller": "anim/trampoline.controller.json"}},
            {"type": "SetTarget", "fields": {"targetEnd": {"ref": "#sland"}, "targetLon": {"ref": "#sroll"}}},
        ],
        "children": model,
    }
    # The normal trampoline's layout, so the pair plays in either mode: the hand-sync drop reads child 0
    # and the SetTarget; the trampoline (child 4) hides itself with its parent 2 s after the throw.
    trig = trigger(
        "NhayXuongTrampoline",
        [
            anchor("Edge", (0, 0, edge)),
            anchor("Bed", (0, bed_y, bed), "sbed"),
            anchor("Landing", (0, 0, land), "sland"),
            anchor("RollEnd", (0, 0, roll), "sroll"),
            tramp,
        ],
        [{"type": "SetTarget", "fields": {"targetEnd": {"ref": "#sbed"}, "highJump": 0.4}}],
    )
    b = TRAMP_RUN_UP + TRAMP_DOWN + TRAMP_UP
    return piece("TrampolineSync", 15, a, b, (0, 0, roll), [{"name": "Body", "children": parts}, trig])


# ---- window chain (28, 29, 30) ----

def window(pid, look):
    wall_z = 0.62
    path = [(0, 0.08, 0.25), (0, 0.2, 0.55), (0, 0.2, 0.8), (0, 0.08, 1.1)]
    land = WINDOW_PATH + WINDOW_LANDING
    parts = [roof("Roof", 0, wall_z), roof("InnerFloor", wall_z, land)]
    wall = "materials/wall_%s.json" % look
    sill, top, half, thick = 0.1, 0.66, 0.42, 0.06
    # A wall across the route with a wide window in it: frame, sill and a lintel.
    parts += [
        box("WallLeft", (-(half + 0.2), 0.5, wall_z), (0.4, 1.0, thick), wall),
        box("WallRight", (half + 0.2, 0.5, wall_z), (0.4, 1.0, thick), wall),
        box("WallBelow", (0, sill / 2, wall_z), (2 * half, sill, thick), wall),
        box("WallAbove", (0, (top + 1.0) / 2, wall_z), (2 * half, 1.0 - top, thick), wall),
        box("Sill", (0, sill + 0.01, wall_z - 0.02), (2 * half + 0.06, 0.02, thick + 0.06), "materials/hurdle_white.json"),
        box("FrameTop", (0, top - 0.01, wall_z - 0.035), (2 * half, 0.02, 0.01), "materials/metal.json"),
        box("FrameLeft", (-half + 0.01, (sill + top) / 2, wall_z - 0.035), (0.02, top - sill, 0.01), "materials/metal.json"),
        box("FrameRight", (half - 0.01, (sill + top) / 2, wall_z - 0.035), (0.02, top - sill, 0.01), "materials/metal.json"),
        box("Roof", (0, 1.02, (wall_z + land) / 2), (1.7, 0.04, land - wall_z + 0.1), wall),
    ]
    anchors = [anchor("Pos%d" % (i + 1), p) for i, p in enumerate(path)]
    anchors += [anchor("Pos5", (0, 0, land)), anchor("PosEnd", (0, 0, land))]
    trig = trigger("windowjump", anchors)
    return piece("Window%d" % (pid - 27), pid, land, land, (0, 0, land), [{"name": "Body", "children": parts}, trig])


# ---- slides, wall run, skateboard ----

SLIDE = 1.0
NARROW_IN, NARROW_TIME = 0.1, 1.5
LONG_IN, LONG_TIME = 0.2, 2.0
WALL_ON, WALL_ALONG, WALL_OFF = 0.4, 0.5, 0.4
BOARD_JUMP, BOARD_LONG = 1.3, 1.3
RAMP_PATH, RAMP_JUMP = 1.0, 2.15
STAR = {"prefab": "prefabs/level/star.json"}


def bar(z, height, name="Bar"):
    """A low beam across the route on two dark posts, in warning stripes (the hurdles are red and
    white): something to slide under, not to jump."""
    parts = []
    for x in (-0.38, 0.38):
        parts.append(box("Post", (x, (height + 0.03) / 2, z), (0.035, height + 0.03, 0.035), "materials/metal.json"))
    parts.append(box(name, (0, height, z), (0.8, 0.06, 0.04), "materials/hazard.json"))
    parts.append(box(name + "Lamp", (0, height + 0.045, z), (0.05, 0.03, 0.03), "materials/warning_lamp.json"))
    return parts


def slide_piece(pid, name, board):
    parts = [roof("Roof", 0, SLIDE)] + bar(SLIDE * 0.45, 0.2)
    trig = trigger("slide", [anchor("End", (0, 0, SLIDE))])
    return piece(name, pid, SLIDE, SLIDE, (0, 0, SLIDE), [{"name": "Body", "children": parts}, trig])


def marker_target(start_id, end_id, time):
    """A SetTarget that lays a star on each recorded beat from the slide's start to its end, at the
    runner's speed (1 unit per second)."""
    return {
        "type": "SetTarget",
        "fields": {
            "targetStart": {"ref": "#" + start_id},
            "targetEnd": {"ref": "#" + end_id},
            "targetEndStar": {"ref": "#" + end_id},
            "timeJump": time,
            "syncBeat": True,
            "star": STAR,
            "speedPlatform": 1.0,
            "distinceBeat": 0.3,
        },
    }


def narrow_slide():
    a = NARROW_IN + NARROW_TIME
    s0, s1 = NARROW_IN, a
    parts = [roof("Roof", 0, a)]
    # Walls close in on both sides and a low ceiling covers the gap between them.
    for x in (-0.36, 0.36):
        parts.append(box("Wall", (x, 0.15, (s0 + s1) / 2), (0.08, 0.3, s1 - s0), "materials/brick.json"))
    # Low beams across the gap (open between them, so the camera above still sees the runner).
    z = s0
    while z <= s1 + 1e-6:
        parts.append(box("Beam", (0, 0.3, z), (0.8, 0.04, 0.05), "materials/metal.json"))
        z += 0.3
    trig = trigger("TruotMang", [anchor("Start", (0, 0, s0), "nstart"), anchor("End", (0, 0, s1), "nend")],
                   [marker_target("nstart", "nend", NARROW_TIME)])
    return piece("NarrowSlide", 21, a, NARROW_IN, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def long_slide():
    a = LONG_IN + LONG_TIME
    s0, s1 = LONG_IN, a
    parts = [roof("Roof", 0, a)]
    # A long low roof on pillars to slide under.
    # The roof's slats, low over the route (open between them, so the runner shows from above).
    z = s0
    while z <= s1 + 1e-6:
        parts.append(box("Slat", (0, 0.27, z), (0.9, 0.03, 0.07), "materials/wall_b.json"))
        z += 0.25
    for x in (-0.43, 0.43):
        parts.append(box("Rail", (x, 0.27, (s0 + s1) / 2), (0.04, 0.04, s1 - s0), "materials/metal.json"))
    for z in (s0, (s0 + s1) / 2, s1):
        for x in (-0.43, 0.43):
            parts.append(box("Pillar", (x, 0.13, z), (0.04, 0.26, 0.04), "materials/metal.json"))
    trig = trigger("TruotDai", [anchor("Start", (0, 0, s0), "lstart"), anchor("End", (0, 0, s1), "lend")],
                   [marker_target("lstart", "lend", LONG_TIME)])
    return piece("LongSlide", 22, a, LONG_IN, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def wall_run():
    on, along = WALL_ON, WALL_ON + WALL_ALONG
    a = along + WALL_OFF
    # The wall is on the left: the runner's feet run along it while the wall-run tilt leans its body
    # out over the gap.
    side, hy = -0.3, 0.22
    parts = [
        roof("Roof", 0, on - 0.05),
        roof("FarRoof", along + 0.05, a),
        box("Wall", (side - 0.08, 0.25, (on + along) / 2), (0.08, 0.9, along - on + 0.5), "materials/wall_a.json"),
        box("Stripe", (side - 0.035, hy - 0.02, (on + along) / 2), (0.01, 0.03, along - on + 0.5), "materials/beacon.json"),
    ]
    trig = trigger(
        "chaytrentuong",
        [anchor("OnWall", (side, hy, on), "won"), anchor("WallEnd", (side, hy, along), "wend"), anchor("Down", (0, 0, a))],
        [{"type": "SetTarget", "fields": {"targetStart": {"ref": "#won"}, "targetEnd": {"ref": "#wend"},
                                          "targetEndStar": {"ref": "#wend"}, "syncBeat": True, "star": STAR,
                                          "speedPlatform": 1.0, "distinceBeat": 0.3,
                                          # The first star on the wall itself, not in the air before it.
                                          "offset": -0.05}}],
    )
    return piece("WallRun", 23, a, on, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def board_pickup():
    a = 0.6
    parts = [roof("Roof", 0, a)]
    board = {"name": "Board", "position": [0, 0.02 - TRIGGER_Y, 0], "children": [
        box("Deck", (0, 0, 0), (0.1, 0.015, 0.24), "materials/trampoline_bed.json"),
        box("Wheels", (0, -0.012, 0), (0.11, 0.012, 0.16), "materials/metal.json"),
    ]}
    trig = trigger("truotvan", [board])
    trig["position"] = [0, TRIGGER_Y, 0.25]
    return piece("BoardPickup", 31, a, 0, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def board_flip(pid):
    a = BOARD_JUMP
    parts = [roof("Roof", 0, a), box("Crate", (0, 0.09, a / 2), (0.6, 0.18, 0.16), "materials/crate.json")]
    trig = trigger("NhayLonNguoi", [anchor("Landing", (0, 0, a))])
    return piece("BoardFlip", pid, a, a, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def board_long_jump(pid):
    a = BOARD_LONG
    parts = [roof("NearRoof", 0, 0.4), roof("FarRoof", 0.95, a),
             box("Edge", (0, 0.004, 0.39), (0.8, 0.008, 0.02), "materials/hurdle_white.json")]
    trig = trigger("nhayxa", [anchor("LayDa", (0, 0, 0.4)), anchor("Jump", (0, 0, 1.0)), anchor("Lan", (0, 0, a))],
                   [{"type": "SetIdAnim", "fields": {"idAnim": 1}}])
    return piece("BoardLongJump", pid, a, a, (0, 0, a), [{"name": "Body", "children": parts}, trig])


def ramp():
    path = [(0, 0.02, 0.15), (0, 0.07, 0.35), (0, 0.13, 0.55), (0, 0.2, 0.75), (0, 0.27, 0.9), (0, 0.3, RAMP_PATH)]
    land = RAMP_PATH + RAMP_JUMP
    a = land + ROLL
    parts = [
        roof("NearRoof", 0, RAMP_PATH + 0.05),
        # A kicker ramp up to the edge, then a wide gap to the far roof.
        box("Ramp", (0, 0.14, 0.55), (0.6, 0.02, 0.95), "materials/trampoline_bed.json", rotation=(-18.5, 0, 0)),
        box("RampSide", (0.31, 0.07, 0.6), (0.02, 0.14, 0.8), "materials/metal.json"),
        box("RampSide", (-0.31, 0.07, 0.6), (0.02, 0.14, 0.8), "materials/metal.json"),
        roof("FarRoof", land - 0.3, a),
        box("Street", (0, -2.5, (RAMP_PATH + land) / 2), (1.6, 0.05, land - RAMP_PATH), "materials/metal.json"),
    ]
    anchors = [anchor("Path%d" % i, p) for i, p in enumerate(path)]
    anchors += [anchor("Landing", (0, 0, land)), anchor("RollEnd", (0, 0, a))]
    trig = trigger("truottangtoc", anchors)
    return piece("Ramp", 13, a, RAMP_PATH + RAMP_JUMP, (0, 0, a), [{"name": "Body", "children": parts}, trig])


MATERIALS = {
    "hurdle_white": {"color": "#F4F4F0"},
    "metal": {"color": "#3A3F47"},
    "brick": {"texture": "textures/brick.png", "tiling": [3, 2]},
    "crate": {"texture": "textures/crate.png"},
    "win": {"texture": "textures/win_floor.png", "tiling": [2, 6]},
    "trampoline_bed": {"color": "#1E6BFF", "emission": [0.05, 0.12, 0.35]},
    "trampoline_frame": {"color": "#22262C"},
    "wall_a": {"color": "#C8B89A"},
    "wall_b": {"color": "#9FB4C8"},
}

TRAMPOLINE_CONTROLLER = {
    "name": "trampoline",
    "parameters": [],
    "states": [
        {"name": "Idle", "length": 1.0, "loop": True},
        {
            "name": "nay",
            "length": 0.5,
            "tracks": [
                {
                    "path": "Bed",
                    "property": "scale",
                    "keys": [[0, 0.72, 0.01, 0.6], [0.08, 0.78, 0.01, 0.66], [0.2, 0.69, 0.01, 0.57], [0.35, 0.74, 0.01, 0.62], [0.5, 0.72, 0.01, 0.6]],
                },
                {"path": "Bed", "property": "position", "keys": [[0, 0, -0.005, 0], [0.08, 0, -0.06, 0], [0.2, 0, 0.01, 0], [0.35, 0, -0.015, 0], [0.5, 0, -0.005, 0]]},
            ],
        },
    ],
    "transitions": [{"from": "nay", "to": "Idle", "hasExitTime": True, "exitTime": 1.0}],
    "defaultState": "Idle",
}

PIECES = {
    "hurdle_1.json": lambda: hurdle(1),
    "hurdle_2.json": lambda: hurdle(2),
    "hurdle_3.json": lambda: hurdle(3),
    "long_jump_1.json": lambda: long_jump(1),
    "long_jump_2.json": lambda: long_jump(2),
    "long_jump_3.json": lambda: long_jump(3),
    "wall_climb.json": wall_climb,
    "trampoline.json": trampoline,
    "trampoline_sync.json": trampoline_sync,
    "window_1.json": lambda: window(28, "a"),
    "window_2.json": lambda: window(29, "b"),
    "window_3.json": lambda: window(30, "a"),
    "slide.json": lambda: slide_piece(10, "Slide", False),
    "board_slide_1.json": lambda: slide_piece(33, "BoardSlide1", True),
    "board_slide_2.json": lambda: slide_piece(11, "BoardSlide2", True),
    "narrow_slide.json": narrow_slide,
    "long_slide.json": long_slide,
    "wall_run.json": wall_run,
    "board_pickup.json": board_pickup,
    "board_flip_1.json": lambda: board_flip(32),
    "board_flip_2.json": lambda: board_flip(35),
    "board_long_jump_1.json": lambda: board_long_jump(34),
    "board_long_jump_2.json": lambda: board_long_jump(12),
    "ramp.json": ramp,
}


def write(path, doc):
    text = json.dumps(doc, indent=2) + "\n"
    full = os.path.join(ROOT, path)
    old = open(full).read() if os.path.exists(full) else None
    if old != text:
        with open(full, "w") as f:
            f.write(text)
        return True
    return False


def main():
    check = "--check" in sys.argv
    changed = []
    outputs = {"prefabs/level/" + n: f() for n, f in PIECES.items()}
    outputs.update({"materials/%s.json" % n: m for n, m in MATERIALS.items()})
    outputs["anim/trampoline.controller.json"] = TRAMPOLINE_CONTROLLER
    for path, doc in outputs.items():
        if check:
            full = os.path.join(ROOT, path)
            if not os.path.exists(full) or open(full).read() != json.dumps(doc, indent=2) + "\n":
                changed.append(path)
        elif write(path, doc):
            changed.append(path)
    for c in changed:
        print(("differs: " if check else "wrote: ") + c)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main())
