#!/usr/bin/env python3
"""Writes the pickups and the lane barrier: how a player tells at a glance what to take and what to
steer round.

- `meshes/star.json`: a chunky five-pointed star (flat faces, bevelled rim) for the star pickups.
- `prefabs/level/star.json`: the star, glowing gold, with a sparkle that spins and pulses beside it.
- `prefabs/props/item_bag.json`, `item_magnet.json`, `item_x2.json`: a sack of stars, a red horseshoe
  magnet with silver poles, a blue double-score coin, each turning with its own sparkle.
- `anim/pickup.controller.json`, `star`, `letter`: the turn and the sparkle.
- the letter pickup (`prefabs/level/letter.json`): a sparkle beside its badge.
- the lane obstacle's barrier (`prefabs/pieces/obstacle_lane.json`, its `Block`): a road barrier in
  warning stripes on two feet with an amber lamp, the same size as its hit box.
Colliders and the objects the game reads stay as they were. Run from the repository root.
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def r(v):
    return round(v, 5)


def star_mesh(points=5, outer=0.5, inner=0.22, depth=0.22):
    """A faceted star in XY: each face rises to a point in its middle, so every facet catches the
    light its own way; 20 triangles."""
    pos, idx = [], []

    def add(p):
        pos.extend(r(v) for v in p)
        return len(pos) // 3 - 1

    ring = []
    for i in range(points * 2):
        a = math.pi / 2 + i * math.pi / points
        rad = outer if i % 2 == 0 else inner
        ring.append(add((rad * math.cos(a), rad * math.sin(a), 0)))
    n = len(ring)
    apex_f, apex_b = add((0, 0, -depth / 2)), add((0, 0, depth / 2))
    for i in range(n):
        j = (i + 1) % n
        idx += [apex_f, ring[j], ring[i]]
        idx += [apex_b, ring[i], ring[j]]
    return {"positions": pos, "indices": idx}


def sparkle_mesh(long=0.5, short=0.08):
    """A flat four-point sparkle facing -z (towards the camera): two thin crossed diamonds, 4 triangles."""
    pos = [0, long, 0, short, 0, 0, 0, -long, 0, -short, 0, 0,
           long, 0, 0, 0, -short, 0, -long, 0, 0, 0, short, 0]
    idx = [0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7]
    return {"positions": pos, "indices": idx}


def rad_len(x, y):
    return max(1e-6, math.hypot(x, y))


def mr(prim=None, material=None, mesh=None, color=None):
    f = {}
    if mesh:
        f["mesh"] = mesh
    else:
        f["primitive"] = prim
    f["material"] = material
    if color:
        f["color"] = color
    return {"type": "MeshRenderer", "fields": f}


def part(name, pos, scale, comp, rotation=None, children=None):
    n = {"name": name, "position": [r(v) for v in pos]}
    if rotation:
        n["rotation"] = [r(v) for v in rotation]
    n["scale"] = [r(v) for v in scale]
    n["components"] = [comp]
    if children:
        n["children"] = children
    return n


STAR_GLINT = 0.9  # in the star's own 0.1 scale
ITEM_GLINT = 0.09


def glint(pos, size):
    # Opaque and unlit, so every sparkle in view is one instanced draw with the others.
    return part("Glint", pos, (size, size, size), mr(material="materials/glint.json", mesh="meshes/sparkle.json"))


def controller(name, look, size):
    """The turn of `look` (none: the look stays put, so it stays in the static batches) and the
    sparkle's spin and pulse up to `size` (the Glint's full scale)."""
    k = lambda v: round(v * size, 4)
    turn = [[0, 0, 0, 0], [1, 0, 180, 0], [2, 0, 360, 0]]
    return {
        "name": name,
        "parameters": [],
        "states": [{
            "name": "Spin",
            "length": 2.0,
            "loop": True,
            "tracks": ([{"path": look, "property": "rotation", "keys": turn}] if look else []) + [
                {"path": "Glint", "property": "rotation", "keys": [[0, 0, 0, 0], [1, 0, 0, -90], [2, 0, 0, -180]]},
                {"path": "Glint", "property": "scale",
                 "keys": [[t, k(v), k(v), k(v)] for t, v in
                          ((0, 0.2), (0.25, 1), (0.5, 0.2), (1.4, 0.2), (1.6, 0.8), (1.8, 0.2), (2, 0.2))]},
            ],
        }],
        "transitions": [],
        "defaultState": "Spin",
    }


def animator(name="pickup"):
    return {"type": "Animator", "fields": {"controller": "anim/%s.controller.json" % name}}


def star():
    # Child 0 stays the gem ("Gem"); the look turns inside it.
    return {"objects": [{
        "name": "Star", "tag": "star", "layer": 9, "scale": [0.1, 0.1, 0.1],
        "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "center": [0, 0.6, 0], "radius": 0.5}},
                       animator("star")],
        "children": [
            {"name": "Gem", "position": [0, 1.2, 0], "children": [
                part("Look", (0, 0, 0), (1.1, 1.1, 1.1), mr(material="materials/star.json", mesh="meshes/star.json"))]},
            glint((0.25, 1.5, -0.2), STAR_GLINT),
        ],
    }]}


def item(name, loai, look_children, glint_at):
    return {"objects": [{
        "name": name, "tag": "item",
        "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "center": [0, 0.12, 0], "radius": 0.07}},
                       {"type": "ObjectItem", "fields": {"loaiItem": loai}}, animator()],
        "children": [{"name": "Look", "position": [0, 0.12, 0], "children": look_children}, glint(glint_at, ITEM_GLINT)],
    }]}


MATERIALS = {}


def shared(name, color=None, emission=None, **extra):
    """A material file of its own (materials/<name>.json), so every copy of a pickup shares it and the
    settled ones join one static batch."""
    m = {"color": color} if color else {}
    if emission:
        m["emission"] = emission
    m.update(extra)
    MATERIALS["materials/%s.json" % name] = m
    return "materials/%s.json" % name


def bag():
    sack = shared("pickup_sack", "#F2B632", [0.25, 0.18, 0.02])
    return item("ItemBag", 0, [
        part("Sack", (0, -0.01, 0), (0.1, 0.09, 0.09), mr("sphere", sack)),
        part("Neck", (0, 0.045, 0), (0.045, 0.02, 0.045), mr("cylinder", sack)),
        part("Tie", (0, 0.04, 0), (0.05, 0.006, 0.05), mr("cylinder", shared("pickup_tie", "#C1121F"))),
        part("Top", (0, 0.062, 0), (0.06, 0.025, 0.06), mr("sphere", sack)),
        part("Emblem", (0, -0.005, 0.044), (0.05, 0.05, 0.05), mr(material="materials/star.json", mesh="meshes/star.json")),
    ], (0.03, 0.17, -0.06))


def magnet():
    red = shared("pickup_magnet", "#E63946", [0.22, 0.03, 0.03])
    silver = shared("pickup_silver", "#E8ECF0", [0.2, 0.2, 0.22])
    return item("ItemMagnet", 1, [
        part("Bridge", (0, 0.03, 0), (0.1, 0.028, 0.03), mr("box", red)),
        part("ArmL", (-0.036, -0.005, 0), (0.028, 0.05, 0.03), mr("box", red)),
        part("ArmR", (0.036, -0.005, 0), (0.028, 0.05, 0.03), mr("box", red)),
        part("PoleL", (-0.036, -0.04, 0), (0.028, 0.022, 0.03), mr("box", silver)),
        part("PoleR", (0.036, -0.04, 0), (0.028, 0.022, 0.03), mr("box", silver)),
    ], (0.04, 0.16, -0.05))


def x2():
    blue = shared("pickup_coin", "#3A86FF", [0.06, 0.14, 0.36])
    gold = shared("pickup_gold", "#FFD23C", [0.4, 0.3, 0.05])
    return item("ItemX2", 2, [
        part("Coin", (0, 0, 0), (0.09, 0.009, 0.09), mr("cylinder", blue), rotation=(90, 0, 0)),
        part("Rim", (0, 0, 0), (0.1, 0.007, 0.1), mr("cylinder", gold), rotation=(90, 0, 0)),
        {"name": "Mark", "position": [0, 0, -0.011], "scale": [0.06, 0.06, 0.06],
         "components": [{"type": "SpriteRenderer", "fields": {"sprite": "textures/x2.png"}}]},
        {"name": "MarkBack", "position": [0, 0, 0.011], "rotation": [0, 180, 0], "scale": [0.06, 0.06, 0.06],
         "components": [{"type": "SpriteRenderer", "fields": {"sprite": "textures/x2.png"}}]},
    ], (0.04, 0.17, -0.05))


def barrier(doc):
    """The lane obstacle's visible barrier in its `Barrier` (the hit box stays as it is)."""
    hazard = shared("hazard", texture="textures/hazard.png", tiling=[2, 1])
    leg = "materials/metal.json"
    lamp = shared("warning_lamp", "#FFB020", [0.9, 0.5, 0.05], unlit=True)
    looks = [
        part("Block", (0, 0.16, 0), (0.2, 0.09, 0.03), mr("box", hazard)),
        part("Stripe", (0, 0.07, 0), (0.2, 0.05, 0.025), mr("box", hazard)),
        part("LegL", (-0.085, 0.11, 0), (0.02, 0.22, 0.02), mr("box", leg)),
        part("LegR", (0.085, 0.11, 0), (0.02, 0.22, 0.02), mr("box", leg)),
        part("FootL", (-0.085, 0.006, 0), (0.03, 0.012, 0.08), mr("box", leg)),
        part("FootR", (0.085, 0.006, 0), (0.03, 0.012, 0.08), mr("box", leg)),
        part("Lamp", (-0.085, 0.235, 0), (0.03, 0.03, 0.03), mr("sphere", lamp)),
        part("Lamp2", (0.085, 0.235, 0), (0.03, 0.03, 0.03), mr("sphere", lamp)),
    ]
    # Block and Stripe keep their places (the hit box stays the third child); the rest come after.
    by_name = {p["name"]: p for p in looks}
    for o in doc["objects"]:
        for c in o["children"]:
            if c["name"] == "Barrier":
                kept = [by_name.get(k["name"], k) for k in c["children"]
                        if k["name"] in ("Block", "Stripe") or k["name"] not in by_name]
                c["children"] = kept + [p for p in looks if p["name"] not in ("Block", "Stripe")]
    return doc


def letter(doc):
    """The letter pickup (`prefabs/level/letter.json`): its badge gets a sparkle after the objects the
    game reads (the badge is the item's child 0, its reload trigger child 1)."""
    for o in doc["objects"]:
        for c in o["children"]:
            if c["name"] == "Item":
                c["children"] = [k for k in c["children"] if k["name"] != "Glint"] + [glint((0.06, 0.06, -0.03), ITEM_GLINT)]
                comps = [m for m in c["components"] if m["type"] != "Animator"]
                c["components"] = comps + [animator("letter")]
    return doc


def main():
    out = {
        "meshes/star.json": star_mesh(),
        "anim/pickup.controller.json": controller("pickup", "Look", ITEM_GLINT),
        "anim/star.controller.json": controller("star", None, STAR_GLINT),
        "anim/letter.controller.json": controller("letter", None, ITEM_GLINT),
        "meshes/sparkle.json": sparkle_mesh(),
        "materials/glint.json": {"color": "#FFF8DC", "unlit": True},
        "materials/star.json": {"color": "#FFC61A", "emission": [0.62, 0.46, 0.06]},
        "prefabs/level/star.json": star(),
        "prefabs/props/item_bag.json": bag(),
        "prefabs/props/item_magnet.json": magnet(),
        "prefabs/props/item_x2.json": x2(),
    }
    path = os.path.join(ROOT, "prefabs", "pieces", "obstacle_lane.json")
    with open(path) as f:
        out["prefabs/pieces/obstacle_lane.json"] = barrier(json.load(f))
    path = os.path.join(ROOT, "prefabs", "level", "letter.json")
    with open(path) as f:
        out["prefabs/level/letter.json"] = letter(json.load(f))
    out.update(MATERIALS)
    for rel, doc in out.items():
        with open(os.path.join(ROOT, rel), "w") as f:
            json.dump(doc, f, indent=None if rel.startswith("meshes/") else 1)
            f.write("\n")


if __name__ == "__main__":
    main()
