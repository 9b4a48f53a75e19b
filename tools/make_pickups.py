#!/usr/bin/env python3
"""Writes the pickups and the lane barrier: how a player tells at a glance what to take and what to
steer round.

- `meshes/star.json`: a chunky five-pointed star (flat faces, bevelled rim) for the star pickups.
- `prefabs/level/star.json`: the star, glowing gold, turning, with a sparkle that spins and pulses.
- `prefabs/props/item_bag.json`, `item_magnet.json`, `item_x2.json`: a sack of stars, a red horseshoe
  magnet with silver poles, a blue double-score coin, each turning with its own sparkle.
- `anim/pickup.controller.json`, `anim/star.controller.json`: the turn and the sparkle.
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


def star_mesh(points=5, outer=0.5, inner=0.22, depth=0.16, bevel=0.07):
    """A star in XY facing both ways along z: a flat face front and back, a bevelled ridge round it."""
    pos, idx = [], []

    def add(p):
        pos.extend(r(v) for v in p)
        return len(pos) // 3 - 1

    rim = []
    for i in range(points * 2):
        a = math.pi / 2 + i * math.pi / points
        rad = outer if i % 2 == 0 else inner
        rim.append((rad * math.cos(a), rad * math.sin(a)))
    n = len(rim)
    for side in (1, -1):
        centre = add((0, 0, side * depth / 2))
        ring = [add((x * (1 - bevel / rad_len(x, y)), y * (1 - bevel / rad_len(x, y)), side * depth / 2)) for x, y in rim]
        edge = [add((x, y, side * depth * 0.15)) for x, y in rim]
        for i in range(n):
            j = (i + 1) % n
            if side > 0:
                idx += [centre, ring[j], ring[i]]
                idx += [ring[i], ring[j], edge[j], ring[i], edge[j], edge[i]]
            else:
                idx += [centre, ring[i], ring[j]]
                idx += [ring[i], edge[j], ring[j], ring[i], edge[i], edge[j]]
        if side > 0:
            front_edge = edge
        else:
            back_edge = edge
    for i in range(n):
        j = (i + 1) % n
        idx += [front_edge[i], front_edge[j], back_edge[j], front_edge[i], back_edge[j], back_edge[i]]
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


def glint(pos, size):
    return part("Glint", pos, (size, size, size), mr("quad", "materials/glint.json"))


def controller(name, look):
    turn = [[0, 0, 0, 0], [1, 0, 180, 0], [2, 0, 360, 0]]
    return {
        "name": name,
        "parameters": [],
        "states": [{
            "name": "Spin",
            "length": 2.0,
            "loop": True,
            "tracks": [
                {"path": look, "property": "rotation", "keys": turn},
                {"path": "Glint", "property": "rotation", "keys": [[0, 0, 0, 0], [1, 0, 0, -90], [2, 0, 0, -180]]},
                {"path": "Glint", "property": "scale",
                 "keys": [[0, 0.2, 0.2, 0.2], [0.25, 1, 1, 1], [0.5, 0.2, 0.2, 0.2], [1.4, 0.2, 0.2, 0.2],
                          [1.6, 0.8, 0.8, 0.8], [1.8, 0.2, 0.2, 0.2], [2, 0.2, 0.2, 0.2]]},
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
            glint((0, 1.35, -0.35), 1.1),
        ],
    }]}


def item(name, loai, look_children, glint_at):
    return {"objects": [{
        "name": name, "tag": "item",
        "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "center": [0, 0.12, 0], "radius": 0.07}},
                       {"type": "ObjectItem", "fields": {"loaiItem": loai}}, animator()],
        "children": [{"name": "Look", "position": [0, 0.12, 0], "children": look_children}, glint(glint_at, 0.09)],
    }]}


def inline(color, emission=None):
    m = {"color": color}
    if emission:
        m["emission"] = emission
    return {"inline": m}


def bag():
    sack = inline("#F2B632", [0.25, 0.18, 0.02])
    return item("ItemBag", 0, [
        part("Sack", (0, -0.01, 0), (0.1, 0.09, 0.09), mr("sphere", sack)),
        part("Neck", (0, 0.045, 0), (0.045, 0.02, 0.045), mr("cylinder", sack)),
        part("Tie", (0, 0.04, 0), (0.05, 0.006, 0.05), mr("cylinder", inline("#C1121F"))),
        part("Top", (0, 0.062, 0), (0.06, 0.025, 0.06), mr("sphere", sack)),
        part("Emblem", (0, -0.005, 0.044), (0.05, 0.05, 0.05), mr(material="materials/star.json", mesh="meshes/star.json")),
    ], (0.03, 0.17, -0.06))


def magnet():
    red, silver = inline("#E63946", [0.22, 0.03, 0.03]), inline("#E8ECF0", [0.2, 0.2, 0.22])
    return item("ItemMagnet", 1, [
        part("Bridge", (0, 0.03, 0), (0.1, 0.028, 0.03), mr("box", red)),
        part("ArmL", (-0.036, -0.005, 0), (0.028, 0.05, 0.03), mr("box", red)),
        part("ArmR", (0.036, -0.005, 0), (0.028, 0.05, 0.03), mr("box", red)),
        part("PoleL", (-0.036, -0.04, 0), (0.028, 0.022, 0.03), mr("box", silver)),
        part("PoleR", (0.036, -0.04, 0), (0.028, 0.022, 0.03), mr("box", silver)),
    ], (0.04, 0.16, -0.05))


def x2():
    blue, gold = inline("#3A86FF", [0.06, 0.14, 0.36]), inline("#FFD23C", [0.4, 0.3, 0.05])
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
    hazard = {"inline": {"texture": "textures/hazard.png", "tiling": [2, 1]}}
    leg = {"inline": {"color": "#3A3F47"}}
    lamp = {"inline": {"color": "#FFB020", "emission": [0.9, 0.5, 0.05], "unlit": True}}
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
    for o in doc["objects"]:
        for c in o["children"]:
            if c["name"] == "Barrier":
                keep = [k for k in c["children"] if k["name"] not in {p["name"] for p in looks}]
                c["children"] = looks + keep
    return doc


def main():
    out = {
        "meshes/star.json": star_mesh(),
        "anim/pickup.controller.json": controller("pickup", "Look"),
        "anim/star.controller.json": controller("star", "Gem/Look"),
        "materials/glint.json": {"texture": "textures/glint.png", "blend": "additive", "unlit": True, "fog": False,
                                 "color": [1, 0.95, 0.75, 1]},
        "materials/star.json": {"color": "#FFC61A", "emission": [0.62, 0.46, 0.06]},
        "prefabs/level/star.json": star(),
        "prefabs/props/item_bag.json": bag(),
        "prefabs/props/item_magnet.json": magnet(),
        "prefabs/props/item_x2.json": x2(),
    }
    path = os.path.join(ROOT, "prefabs", "pieces", "obstacle_lane.json")
    with open(path) as f:
        out["prefabs/pieces/obstacle_lane.json"] = barrier(json.load(f))
    for rel, doc in out.items():
        with open(os.path.join(ROOT, rel), "w") as f:
            json.dump(doc, f, indent=None if rel.startswith("meshes/") else 1)
            f.write("\n")


if __name__ == "__main__":
    main()
