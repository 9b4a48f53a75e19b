#!/usr/bin/env python3
"""Writes the level pieces with moving, falling and breaking props (moving poles, tilted poles, free
fall, collapsing bridge, dropping box, falling crane) and their prop animators.

Every piece starts at its origin and runs along +z; child 0 is its end marker. Roof tops are at y = 0
and roofs are 0.8 wide, like the other pieces. Run from the repository root:
    python3 tools/make_prop_pieces.py
"""
import json
import math
import os

import roof_dress

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
GROUND = 8  # layer the runner's ground check looks at
STAR_LAYER = 9

POLE = "#8D99AE"
POLE_TOP = "#EDF2F4"
STEEL = "#F4A261"
WARN = "#E63946"
WOOD = "#A0522D"
WOOD_DARK = "#6B3A1E"
CRATE = "materials/crate.json"


def mat(color, unlit=False):
    m = {"color": color}
    if unlit:
        m["unlit"] = True
    return {"inline": m}


def mesh(primitive, material):
    return {"type": "MeshRenderer", "fields": {"primitive": primitive, "material": material}}


def node(name, position=None, scale=None, rotation=None, components=None, children=None, **extra):
    n = {"name": name}
    n.update(extra)
    if position is not None:
        n["position"] = [round(v, 4) for v in position]
    if rotation is not None:
        n["rotation"] = [round(v, 4) for v in rotation]
    if scale is not None:
        n["scale"] = [round(v, 4) for v in scale]
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def shape(name, primitive, material, position, scale, rotation=None, collider=False, **extra):
    """A primitive of the given size (a cylinder's mesh is 2 high, the others 1)."""
    if primitive == "cylinder":
        scale = [scale[0], scale[1] / 2, scale[2]]
    comps = [mesh(primitive, material)]
    if collider:
        comps.append({"type": "BoxCollider", "fields": {}})
    return node(name, position, scale, rotation, comps, **extra)


def roof(name, z0, z1, y=0.0, solid=True, depth=2.0):
    """A building top between z0 and z1 whose roof is at height y."""
    slab = shape(name, "box", "materials/level.json", [0, y - depth / 2, (z0 + z1) / 2],
                 [0.8, depth, z1 - z0], collider=solid, layer=GROUND)
    return roof_dress.dressed(slab, (0.8, depth, z1 - z0))


def sensor(name, tag=None, z=0.0, components=None, children=None, y=0.15, size=(0.8, 0.3, 0.04)):
    comps = [{"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, 0.02], "size": list(size)}}]
    comps += components or []
    extra = {"tag": tag} if tag else {}
    return node(name, [0, y, z], components=comps, children=children, **extra)


def fall_zone(z0, z1, y=-1.6):
    return node("FallZone", [0, y, (z0 + z1) / 2], tag="Die2", components=[
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, 0], "size": [3, 0.6, z1 - z0]}}])


def star(x, y, z):
    return node("Star", [x, y, z], prefab="prefabs/level/star.json")


def info(piece_id, time_anim, time_beat):
    return {"type": "GetInfoAnimation",
            "fields": {"canEditOnRemote": True, "idRemote": piece_id, "timeAnim": time_anim, "timeBeat": time_beat}}


def animator(controller):
    return {"type": "Animator", "fields": {"controller": controller}}


def pole_top(x, width):
    """The animated top of a pole: a solid plate the runner lands on, its cap dips on a landing."""
    return node("Top", [x, -0.02, 0], components=[
        {"type": "BoxCollider", "fields": {"center": [0, 0, 0], "size": [width, 0.04, 0.2]}},
        animator("anim/pole_top.controller.json")], layer=GROUND, children=[
        # The landing's dip squashes this holder, not the cap: a clip's scale keys are factors of 1.
        node("Squash", [0, 0, 0], children=[shape("Cap", "cylinder", mat(POLE_TOP), [0, 0, 0], [width, 0.04, 0.2])]),
        shape("Band", "box", mat(WARN, True), [0, -0.025, 0], [width * 0.9, 0.012, 0.16])])


def column(x_top, x_base, height):
    """A pole from (x_base, -height) up to (x_top, 0) under its top, leaning when the two differ."""
    dx = x_top - x_base
    length = math.hypot(dx, height)
    tilt = math.degrees(math.atan2(dx, height))
    return shape("Column", "cylinder", mat(POLE), [(x_top + x_base) / 2, -height / 2 - 0.04, 0],
                 [0.07, length, 0.07], rotation=[0, 0, -tilt])


def dumps(v, ind=0, key_len=0, width=120):
    """JSON with short objects and arrays on one line, like the other prefabs."""
    s = json.dumps(v, separators=(", ", ": "))
    if not isinstance(v, (dict, list)) or (ind > 0 and ind + key_len + len(s) + 1 <= width):
        return s
    if isinstance(v, dict):
        if not v:
            return "{}"
        items = [" " * (ind + 2) + json.dumps(k) + ": " + dumps(x, ind + 2, len(json.dumps(k)) + 2, width)
                 for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * ind + "}"
    if not v:
        return "[]"
    return "[\n" + ",\n".join(" " * (ind + 2) + dumps(x, ind + 2, 0, width) for x in v) + "\n" + " " * ind + "]"


def write_json(path, doc):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(dumps(doc) + "\n")


def write(path, objects):
    write_json(path, {"objects": objects})


# ---- 16: moving poles ----
POLE_HOP, POLE_LAST = 0.57, 0.6


def moving_poles():
    zs = [POLE_HOP, 2 * POLE_HOP, 3 * POLE_HOP]
    end = round(3 * POLE_HOP + POLE_LAST, 4)
    poles = []
    for i, z in enumerate(zs):
        poles.append(node("Pole%d" % (i + 1), [0, -0.15, z], components=[
            {"type": "CotDiChuyen", "fields": {"minX": -0.6, "maxX": 0.6, "left": i % 2 == 0}}],
            children=[pole_top(0, 0.5), column(0, 0, 2.2)]))
    trigger = sensor("Trigger", "cotdichuyen", children=poles + [node("PosEnd", [0, -0.15, end])])
    return [node("MovingPoles", components=[info(16, end, end)], children=[
        node("End", [0, 0, end]),
        roof("StartRoof", -0.05, 0.22),
        trigger,
        roof("EndRoof", end - 0.28, end),
        fall_zone(0.22, end - 0.28),
    ] + [star(0, 0.02, z) for z in zs])]


# ---- 17: tilted poles ----
TILT_RUN, TILT_FIRST, TILT_HOP = 0.4, 0.6, 0.7


def tilted_poles():
    z = [TILT_RUN, TILT_RUN + TILT_FIRST]
    for _ in range(3):
        z.append(round(z[-1] + TILT_HOP, 4))
    end = round(z[-1] + TILT_HOP, 4)
    tops = [-0.1, 0.1, -0.1, 0.1]
    children = [node("RunUpEnd", [0, -0.15, z[0]])]
    for k in range(4):
        children.append(node("Pole%d" % (k + 1), [0, -0.15, z[k + 1]], children=[
            pole_top(tops[k], 0.3), column(tops[k], -tops[k] * 3, 2.2)]))
    children.append(node("Landing", [0, -0.15, end]))
    return [node("TiltedPoles", components=[info(17, end, end)], children=[
        node("End", [0, 0, end]),
        roof("StartRoof", -0.05, z[0] + 0.12),
        sensor("Trigger", "nhaynghieng", children=children),
        roof("EndRoof", end - 0.3, end),
        fall_zone(z[0] + 0.12, end - 0.3),
    ] + [star(tops[k], 0.02, z[k + 1]) for k in range(4)])]


# ---- 18: free fall ----
FALL_EDGE, FALL, FALL_ROLL, DROP = 0.4, 1.5, 0.5, 2.5


def free_fall():
    land, lon = FALL_EDGE + FALL, FALL_EDGE + FALL + FALL_ROLL  # z keeps pace with time: 1 unit a second
    t = FALL_EDGE + FALL + FALL_ROLL
    trigger = sensor("Trigger", "roitudo", children=[
        node("PosLayDa", [0, -0.15, FALL_EDGE]),
        node("PosEnd", [0, -0.15 - DROP, land]),
        node("PosLon", [0, -0.15 - DROP, lon])])
    return [node("FreeFall", components=[info(18, round(t, 4), round(FALL_EDGE + FALL, 4))], children=[
        node("End", [0, -DROP, lon]),
        roof("UpperRoof", -0.05, FALL_EDGE + 0.05, depth=4),
        shape("EdgeStripe", "box", mat("#F4D35E", True), [0, 0.003, FALL_EDGE + 0.03], [0.8, 0.006, 0.04]),
        trigger,
        roof("LowerRoof", land - 0.45, lon, y=-DROP, depth=2),
        shape("Mat", "box", mat("#2EC4B6"), [0, -DROP + 0.01, land], [0.5, 0.02, 0.4]),
    ])]


# ---- 37: collapsing bridge (breaks, or tips over) ----
BRIDGE0, BRIDGE1, BRIDGE_END = 0.2, 1.0, 1.2


def planks(n=5):
    out = []
    step = (BRIDGE1 - BRIDGE0) / n
    for i in range(n):
        out.append(shape("Plank%d" % (i + 1), "box", mat(WOOD if i % 2 == 0 else WOOD_DARK),
                         [0, -0.03, BRIDGE0 + step * (i + 0.5)], [0.6, 0.05, step - 0.01]))
    return out


def rails(z0, z1, parent_z=0.0):
    zc = (z0 + z1) / 2 - parent_z
    return [shape("RailL", "box", mat(WOOD_DARK), [-0.31, 0.06, zc], [0.03, 0.03, z1 - z0]),
            shape("RailR", "box", mat(WOOD_DARK), [0.31, 0.06, zc], [0.03, 0.03, z1 - z0])]


def collapsing_bridge():
    breaking = node("Breaking", children=[
        node("Bridge", components=[
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.15, BRIDGE0 + 0.02],
                                               "size": [0.8, 0.3, 0.04]}},
            {"type": "CauGay", "fields": {}},
            animator("anim/bridge_break.controller.json")], children=planks() + rails(BRIDGE0, BRIDGE1))])
    # The tipping bridge hangs from its far end: it swings down once the runner is across.
    tip_planks = []
    for p in planks():
        p["position"][2] -= BRIDGE1
        tip_planks.append(p)
    tipping = node("Tipping", children=[
        node("Checkpoint", [0, 0, 0.05], components=[
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.2, 0], "size": [0.8, 0.4, 0.05]}},
            {"type": "TriggerContinue", "fields": {"Cau": {"ref": "#tipbridge"}}}]),
        # The tipping animation's event reaches the components of the animator's own object, so the
        # bridge carries its sensor (at the near end) and its CauNgaXuong.
        node("Cau", [0, 0, BRIDGE1], id="tipbridge", components=[
            animator("anim/bridge_tip.controller.json"),
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.15, BRIDGE0 - BRIDGE1 + 0.02],
                                               "size": [0.8, 0.3, 0.04]}},
            {"type": "CauNgaXuong", "fields": {"Cau": {"ref": "#tipbridge"}, "fxSmoke": {"ref": "#tipsmoke"}}}],
             children=tip_planks + rails(BRIDGE0, BRIDGE1, BRIDGE1)),
        node("Smoke", [0, -0.6, (BRIDGE0 + BRIDGE1) / 2], id="tipsmoke", active=False, prefab="prefabs/props/fx_jump.json"),
    ])
    return [node("CollapsingBridge", components=[
        info(37, BRIDGE_END, 0.0),
        {"type": "RandomCotNghieng", "fields": {"obj1": {"ref": "#breaking"}, "obj2": {"ref": "#tipping"}}}],
        children=[
            node("End", [0, 0, BRIDGE_END]),
            roof("NearRoof", -0.05, BRIDGE0),
            roof("FarRoof", BRIDGE1, BRIDGE_END),
            dict(breaking, id="breaking"),
            dict(tipping, id="tipping"),
        ])]


# ---- 38: dropping box ----
def dropping_box():
    z = 0.7
    home, size = 1.0, 0.22
    drop = node("DroppingBox", [0, 0.15, 0.12], components=[
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0, 0], "size": [0.8, 0.3, 0.04]}},
        {"type": "ObjectDrop", "fields": {
            "obTarget": {"ref": "#box"}, "posDrop": {"ref": "#droppos"}, "posObject": {"ref": "#homepos"},
            "timeDrop": 0.35, "fxDrop": {"ref": "#dropfx"}, "canhbao": {"ref": "#warn"},
            "cotSang": {"ref": "#beam"}, "minX": -0.25, "center": 0, "maxX": 0.25,
            "tfObject": [{"ref": "#box"}, {"ref": "#droppos"}, {"ref": "#homepos"}, {"ref": "#warn"},
                         {"ref": "#beam"}, {"ref": "#dropfx"}]}}],
        children=[
            node("HomePos", [0, home - 0.15, z - 0.12], id="homepos"),
            node("DropPos", [0, -0.15, z - 0.12], id="droppos"),
            node("Box", [0, home - 0.15, z - 0.12], id="box", children=[
                shape("Crate", "box", CRATE, [0, size / 2, 0], [size, size, size]),
                shape("Strap", "box", mat(WARN), [0, size / 2, 0], [size + 0.01, 0.03, size + 0.01]),
                # A little inside the crate: a brush of its corner is not a crash.
                node("Hit", tag="Die", components=[
                    {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, size / 2, 0],
                                                       "size": [size * 0.85, size, size * 0.7]}}])]),
            shape("Warning", "box", mat(WARN, True), [0, -0.147, z - 0.12], [0.3, 0.004, 0.3], id="warn"),
            shape("Beam", "cylinder", mat("#FFE8A3", True), [0, home / 2 - 0.15, z - 0.12], [0.03, home, 0.03], id="beam"),
            node("DropFx", [0, -0.12, z - 0.12], id="dropfx", active=False, prefab="prefabs/props/fx_jump.json"),
        ])
    return [node("DropBoxPlatform", components=[info(38, 1.0, 0.0)], children=[
        node("End", [0, 0, 1.0]),
        roof("Roof", -0.05, 1.0),
        node("Checkpoint", [0, 0, 0.05], components=[
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.2, 0], "size": [0.8, 0.4, 0.05]}},
            {"type": "TriggerContinue", "fields": {"Hoproi": {"ref": "#drop"}}}]),
        dict(drop, id="drop"),
    ])]


# ---- 43: falling crane ----
def falling_crane():
    x = 0.75  # the crane stands on the next building to the right
    crate_y = 0.75
    crane = node("Crane", components=[
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.15, 0.1], "size": [0.8, 0.3, 0.04]}},
        {"type": "CanCauRoi", "fields": {"thungHang": {"ref": "#cargo"}, "smoke": {"ref": "#cranesmoke"}}}],
        children=[
            shape("Tower", "box", mat(STEEL), [x + 0.2, 0.6, 0.8], [0.06, 1.2, 0.06]),
            shape("Jib", "box", mat(STEEL), [x, 1.2, 0.8], [0.5, 0.04, 0.04]),
            node("Hook", [x - 0.05, crate_y, 0.8], children=[
                node("Cargo", [0, 0, 0], id="cargo", children=[
                    shape("Rope", "box", mat("#333333"), [0, 0.25 + 0.12, 0], [0.01, 0.5, 0.01]),
                    shape("Crate", "box", CRATE, [0, 0.1, 0], [0.22, 0.2, 0.22])])]),
            node("Smoke", [x - 0.05, 0.02, 0.8], id="cranesmoke", active=False, prefab="prefabs/props/fx_jump.json"),
        ])
    return [node("FallingCrane", components=[info(43, 1.2, 0.0)], children=[
        node("End", [0, 0, 1.2]),
        roof("Roof", -0.05, 1.2),
        shape("SideRoof", "box", "materials/level.json", [x, -0.15 - 1.0, 0.7], [0.6, 2.0, 1.0], layer=GROUND),
        crane,
    ])]


# ---- 36: crane swing ----
CRANE_GRAB, CRANE_SWING = 0.5, 1.0


def crane_swing():
    grab, end = CRANE_GRAB, CRANE_GRAB + CRANE_SWING
    trigger = sensor("Trigger", "ducancau", children=[
        node("PosLayDa", [0, -0.15, grab]),
        node("PosEnd", [0, -0.15, end])])
    # A crane on the far roof swings its hook across the gap; the runner hangs from it.
    crane = node("Crane", [0.55, 0, end - 0.1], children=[
        shape("Tower", "box", mat(STEEL), [0, 0.7, 0], [0.06, 1.4, 0.06]),
        shape("Jib", "box", mat(STEEL), [-0.3, 1.4, -0.4], [0.04, 0.04, 1.2], rotation=[0, -35, 0]),
        # The hook hangs a little over the follow camera's height, so the camera never passes through it.
        shape("Cable", "box", mat("#333333"), [-0.55, 0.99, -(end - 0.1 - (grab + end) / 2)], [0.01, 0.82, 0.01]),
        shape("Hook", "box", mat(WARN), [-0.55, 0.58, -(end - 0.1 - (grab + end) / 2)], [0.12, 0.03, 0.03])])
    return [node("CraneSwing", components=[info(36, end, end)], children=[
        node("End", [0, 0, end]),
        roof("NearRoof", -0.05, grab + 0.05),
        trigger,
        roof("FarRoof", end - 0.25, end),
        fall_zone(grab + 0.05, end - 0.25),
        crane,
    ])]


# ---- 27: moving crane ----
CRANE_HOP = 0.7


def moving_crane():
    land, end = CRANE_HOP, 1.3
    home_y = 2.854  # the lift's local y at home: its top is then at roof height
    lift = node("Crane", [0, 0, 0], components=[
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.15, 0.02], "size": [0.8, 0.3, 0.04]}},
        {"type": "ControlCanCau", "fields": {"Cau": {"ref": "#lift"}, "Day": {"ref": "#rope"}}}],
        tag="cancaudi", children=[
            node("Standing", [0, 0, land]),
            node("Rig", [0, -home_y, 0], children=[
                node("Cau", [0, home_y, land], id="lift", children=[
                    shape("Deck", "box", mat(STEEL), [0, -0.03, 0], [0.5, 0.06, 0.5]),
                    shape("RailL", "box", mat(WARN), [-0.24, 0.05, 0], [0.02, 0.1, 0.5]),
                    shape("RailR", "box", mat(WARN), [0.24, 0.05, 0], [0.02, 0.1, 0.5])])]),
            shape("Tower", "box", mat(STEEL), [0.6, 0.8, land], [0.06, 1.6, 0.06]),
            shape("Jib", "box", mat(STEEL), [0.3, 1.6, land], [0.66, 0.04, 0.04]),
            node("Day", [0, 1.6, land], id="rope", scale=[1, 0, 1], children=[
                shape("Rope", "box", mat("#333333"), [0, -1, 0], [0.012, 2, 0.012])]),
        ])
    return [node("MovingCrane", components=[info(27, end, land)], children=[
        node("End", [0, 0, end]),
        roof("NearRoof", -0.05, 0.3),
        lift,
        roof("FarRoof", land + 0.25, end),
        fall_zone(0.3, land + 0.25),
    ])]


# ---- 26: parachute ----
CHUTE_RUN_IN, CHUTE_EDGE, CHUTE_JUMP, CHUTE_GLIDE, CHUTE_TOUCH, CHUTE_ROLL = 1.0, 0.4, 1.8, 3.0, 0.6, 0.5


def parachute():
    """At upgrade level 0; UpgrateItemNhayDu moves the landing one unit on per level. The runner covers
    one unit a second all the way, so the glide's end and the landing keep pace with the glide's time."""
    edge = CHUTE_RUN_IN + CHUTE_EDGE
    top = edge + CHUTE_JUMP
    glide_end = top + CHUTE_GLIDE
    touch = glide_end + CHUTE_TOUCH
    end = round(touch + CHUTE_ROLL, 4)
    t0 = CHUTE_RUN_IN
    trigger = sensor("Trigger", "nhaydu", z=t0, children=[
        node("TakeOff", [0, -0.15, edge - t0]),
        node("Top", [0, 0.85, top - t0]),
        node("GlideEnd", [0, 0.15, glide_end - t0], id="glideend"),
        node("TouchDown", [0, -0.15, touch - t0], id="touchdown"),
        node("RollEnd", [0, -0.15, end - t0], id="rollend"),
        node("SpringBoard", [0, -0.15, edge - 0.12 - t0], components=[animator("anim/spring_board.controller.json")],
             children=[shape("Base", "box", mat(STEEL), [0, 0.01, 0], [0.5, 0.02, 0.22]),
                       shape("Plate", "box", mat(WARN), [0, 0.035, 0], [0.46, 0.02, 0.2]),
                       shape("Spring", "cylinder", mat("#333333"), [0, 0.02, 0], [0.05, 0.03, 0.05])]),
    ])
    return [node("Parachute", components=[
        info(26, end, end),
        {"type": "UpgrateItemNhayDu", "fields": {
            "infoAnimation": {"ref": "#self"}, "timeAmim": end,
            "gameObjects": [{"ref": "#glideend"}, {"ref": "#touchdown"}, {"ref": "#rollend"}, {"ref": "#landing"},
                            {"ref": "#end"}]}}], id="self", children=[
        node("End", [0, 0, end], id="end"),
        roof("StartRoof", -0.05, edge + 0.05),
        trigger,
        dict(roof("LandingRoof", touch - 0.3, end), id="landing"),
        fall_zone(edge + 0.05, touch + 4),
    ])]


# ---- 24: rope slide ----
ROPE_REACH, ROPE_GRIP, ROPE_TAKE, ROPE_TRAVEL, ROPE_LET_GO = 0.2, 0.01, 0.3, 2.0, 0.667


def rope_rig(start_z, end_z, land_z):
    """The trigger, posts, cable and hook of a rope slide from start_z to end_z, landing at land_z."""
    hook_y, hang = 1.0, 0.55
    trigger = sensor("Trigger", "DuDay", components=[{"type": "SetTarget", "fields": {
        "mocLoi": {"ref": "#hook"}, "tayCam": {"ref": "#handle"}, "playerDuDen": {"ref": "#hold"},
        "targetEnd": {"ref": "#hookend"}, "enduDay": {"ref": "#ropeland"}, "timeJump": ROPE_TRAVEL}}])
    cable_len = end_z - start_z + 0.4
    return trigger, [
        shape("PostNear", "box", mat(STEEL), [0.3, hook_y / 2, start_z - 0.15], [0.05, hook_y + 0.1, 0.05]),
        shape("PostFar", "box", mat(STEEL), [0.3, hook_y / 2, end_z + 0.15], [0.05, hook_y + 0.1, 0.05]),
        shape("Cable", "box", mat("#333333"), [0.15, hook_y + 0.02, (start_z + end_z) / 2], [0.3, 0.01, cable_len]),
        shape("CableLine", "box", mat("#333333"), [0, hook_y + 0.02, (start_z + end_z) / 2], [0.012, 0.012, cable_len]),
        node("Hook", [0, hook_y, start_z], id="hook", children=[
            shape("Trolley", "box", mat(WARN), [0, 0.03, 0], [0.06, 0.05, 0.1]),
            shape("Strap", "box", mat("#333333"), [0, -hang / 2, 0], [0.01, hang, 0.01]),
            node("Handle", [0, -hang, 0], id="handle", children=[
                shape("Bar", "box", mat(STEEL), [0, 0, 0], [0.16, 0.015, 0.015]),
                node("Hold", [0, -0.45, 0], id="hold")])]),
        node("HookEnd", [0, hook_y, end_z], id="hookend"),
        node("RopeLanding", [0, 0, land_z], id="ropeland"),
    ]


def rope():
    total = round(ROPE_REACH + ROPE_GRIP + ROPE_TAKE + ROPE_TRAVEL + ROPE_LET_GO, 4)
    start_z, end_z = 0.3, total - 0.5
    trigger, rig = rope_rig(start_z, end_z, total)
    return [node("RopeSlide", components=[info(24, total, total)], children=[
        node("End", [0, 0, total]),
        roof("NearRoof", -0.05, start_z + 0.1),
        trigger,
        *rig,
        roof("FarRoof", end_z - 0.1, total),
        fall_zone(start_z + 0.1, end_z - 0.1),
    ])]


# ---- 24, hand-sync form: the rope slide of the hand-built maps ----
# In hand-sync mode the runner keeps running up to the handle (ROPE_RUN_ON s at the top speed, 1.4) and
# is drawn to the hold in ROPE_TAKE_SYNC s; the hand-built maps lay their own solid roofs around it.
ROPE_RUN_ON, ROPE_TAKE_SYNC, SYNC_SPEED = 0.7, 0.2, 1.4


def rope_sync():
    reach = ROPE_RUN_ON * SYNC_SPEED
    total = round(ROPE_RUN_ON + ROPE_TAKE_SYNC + ROPE_TRAVEL + ROPE_LET_GO, 4)
    start_z = reach
    end_z = start_z + ROPE_TRAVEL * 1.2
    land_z = end_z + 0.5
    trigger, rig = rope_rig(start_z, end_z, land_z)
    return [node("RopeSlideSync", components=[info(24, total, total)], children=[
        node("End", [0, 0, land_z]),
        roof("NearRoof", -0.05, start_z + 0.1, solid=False),
        trigger,
        *rig,
        roof("FarRoof", end_z - 0.1, land_z + 0.3, solid=False),
        fall_zone(start_z + 0.1, end_z - 0.1),
    ])]


# ---- prop animators ----
def controller(name, states, default="idle"):
    return {"name": name, "parameters": [], "states": states, "transitions": [], "defaultState": default}


def pole_top_controller():
    return controller("pole_top", [
        {"name": "idle", "length": 1.0, "loop": True},
        {"name": "cotdichuyen", "length": 0.3, "tracks": [
            {"path": "Squash", "property": "position", "keys": [[0, 0, 0, 0], [0.08, 0, -0.04, 0], [0.3, 0, 0, 0]]},
            {"path": "Squash", "property": "scale", "keys": [[0, 1, 1, 1], [0.08, 1.08, 0.7, 1.08], [0.3, 1, 1, 1]]}]}])


def bridge_break_controller():
    step = (BRIDGE1 - BRIDGE0) / 5
    tracks = []
    for i in range(5):
        zc = BRIDGE0 + step * (i + 0.5)
        spin = 40 + 25 * i
        tracks.append({"path": "Plank%d" % (i + 1), "property": "position",
                       "keys": [[0, 0, -0.03, zc], [0.15, 0, -0.08, zc], [1.0, 0.05 * (i - 2), -2.6, zc + 0.1]]})
        tracks.append({"path": "Plank%d" % (i + 1), "property": "rotation",
                       "keys": [[0, 0, 0, 0], [1.0, spin, 0, 15 * (i - 2)]]})
    for side, x in (("L", -0.31), ("R", 0.31)):
        zc = (BRIDGE0 + BRIDGE1) / 2
        tracks.append({"path": "Rail" + side, "property": "position",
                       "keys": [[0, x, 0.06, zc], [1.0, x * 1.5, -2.4, zc]]})
    return controller("bridge_break", [
        {"name": "idle", "length": 1.0, "loop": True},
        {"name": "broken", "length": 1.0, "tracks": tracks}])


def spring_board_controller():
    return controller("spring_board", [
        {"name": "idle", "length": 1.0, "loop": True},
        {"name": "animloxo", "length": 0.5, "tracks": [
            {"path": "Plate", "property": "position", "keys": [[0, 0, 0.035, 0], [0.08, 0, 0.01, 0], [0.2, 0, 0.12, 0], [0.5, 0, 0.035, 0]]},
            {"path": "Plate", "property": "rotation", "keys": [[0, 0, 0, 0], [0.2, -25, 0, 0], [0.5, 0, 0, 0]]},
            {"path": "Spring", "property": "scale", "keys": [[0, 0.05, 0.015, 0.05], [0.08, 0.05, 0.005, 0.05], [0.2, 0.05, 0.06, 0.05], [0.5, 0.05, 0.015, 0.05]]}]}])


def bridge_tip_controller():
    return controller("bridge_tip", [
        {"name": "idle", "length": 1.0, "loop": True,
         "tracks": [{"path": "", "property": "rotation", "keys": [[0, 0, 0, 0]]}]},
        {"name": "cau_nga_xuong", "length": 1.3,
         "events": [{"time": 1.0, "operation": "CauNga_2"}],
         "tracks": [{"path": "", "property": "rotation",
                     "keys": [[0, 0, 0, 0], [0.8, -4, 0, 0], [1.1, -70, 0, 0], [1.2, -62, 0, 0], [1.3, -66, 0, 0]]}]}])


if __name__ == "__main__":
    write("prefabs/pieces/moving_poles.json", moving_poles())
    write("prefabs/pieces/tilted_poles.json", tilted_poles())
    write("prefabs/pieces/free_fall.json", free_fall())
    write("prefabs/pieces/collapsing_bridge.json", collapsing_bridge())
    write("prefabs/pieces/dropping_box.json", dropping_box())
    write("prefabs/pieces/falling_crane.json", falling_crane())
    write("prefabs/pieces/crane_swing.json", crane_swing())
    write("prefabs/pieces/moving_crane.json", moving_crane())
    write("prefabs/pieces/parachute.json", parachute())
    write("prefabs/pieces/rope_slide.json", rope())
    write("prefabs/pieces/rope_slide_sync.json", rope_sync())
    write_json("anim/pole_top.controller.json", pole_top_controller())
    write_json("anim/bridge_break.controller.json", bridge_break_controller())
    write_json("anim/bridge_tip.controller.json", bridge_tip_controller())
    write_json("anim/spring_board.controller.json", spring_board_controller())
