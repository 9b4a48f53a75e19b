#!/usr/bin/env python3
"""Writes the city beside the route: the four decorations (assets/prefabs/level/deco_*.json) the level
builder places every few units, and their materials.

Each building is a tower with a window facade, a roof cap that overhangs it as a ledge, and some
roof clutter (air conditioners, a stair hut, a water tank, an antenna or a billboard), so the
skyline the runner passes reads as a city of rooftops. Their tops stay below the route's roofs or
beside them; nothing here collides. Run from the repository root: tools/make_city.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def r(v):
    return round(v, 4)


def part(name, pos, scale, material, primitive="box", color=None):
    fields = {"primitive": primitive, "material": material}
    if color:
        fields["color"] = color
    return {"name": name, "position": [r(v) for v in pos], "scale": [r(v) for v in scale],
            "components": [{"type": "MeshRenderer", "fields": fields}]}


def building(name, x, z, w, d, top, tint, clutter=()):
    """A tower of footprint w x d whose roof is at `top`, standing 8.5 down into the haze."""
    h = top + 8.5
    parts = [
        part(name, (x, top - h / 2, z), (w, h, d), "materials/facade_city.json", color=tint),
        part(name + "Cap", (x, top + 0.04, z), (w + 0.1, 0.08, d + 0.1), "materials/roof_city.json"),
    ]
    for kind, dx, dz in clutter:
        px, pz = x + dx * w / 2, z + dz * d / 2
        if kind == "ac":
            parts.append(part(name + "Ac", (px, top + 0.14, pz), (0.22, 0.12, 0.18), "materials/metal_light.json"))
        elif kind == "hut":
            parts.append(part(name + "Hut", (px, top + 0.23, pz), (0.36, 0.3, 0.3), "materials/facade_city.json",
                              color=tint))
            parts.append(part(name + "HutRoof", (px, top + 0.4, pz), (0.4, 0.04, 0.34), "materials/roof_city.json"))
    return parts


def deco(name, parts):
    return {"objects": [{"name": name, "children": parts}]}


def main():
    mats = {
        "facade_city": {"texture": "textures/facade.png", "tiling": [3, 14]},
        "roof_city": {"color": "#8C8A86"},
        "metal_light": {"color": "#B8BEC6"},
        "tank": {"color": "#8E5B3A"},
    }
    for n, m in mats.items():
        with open(os.path.join(ROOT, "materials", n + ".json"), "w") as f:
            json.dump(m, f)
            f.write("\n")
    decos = {
        "deco_towers": deco("DecoTowers",
                            building("LeftTall", -2.2, 0.0, 1.4, 1.6, 0.9, "#C8D2DC", [("hut", 0.3, -0.3)])
                            + building("RightLow", 2.0, 1.0, 1.2, 2.0, -0.9, "#E4C9A8", [("ac", 0.2, 0.4)])),
        "deco_billboard": deco("DecoBillboard",
                               building("Left", -1.9, 0.0, 1.0, 2.4, -1.1, "#D8C0B0", [("ac", 0.2, 0.5)])
                               + [part("Pole", (-1.9, -4.3, 0.2), (0.05, 8.4, 0.05), "materials/metal.json"),
                                  part("Board", (-1.9, 0.2, 0.2), (0.9, 0.45, 0.05), "materials/billboard.json"),
                                  part("BoardFrame", (-1.9, 0.2, 0.23), (0.96, 0.51, 0.02), "materials/metal.json")]
                               + building("Right", 2.3, 2.0, 1.6, 1.4, 0.3, "#BFCFDA", [("hut", -0.2, 0.2)])),
        "deco_antenna": deco("DecoAntenna",
                             building("Right", 2.1, 0.0, 1.3, 1.8, -0.3, "#C3CDD7", [("ac", -0.4, -0.4)])
                             + [part("Mast", (2.1, -3.55, 0.0), (0.04, 9.9, 0.04), "materials/metal.json"),
                                part("Light", (2.1, 1.45, 0), (0.1, 0.1, 0.1), "materials/beacon.json", "sphere")]
                             + building("Left", -2.4, 1.5, 1.8, 2.6, -1.5, "#E0CDB6", [("hut", 0.3, 0.3)])),
        "deco_water_tank": deco("DecoWaterTank",
                                building("Left", -2.0, 0.0, 1.4, 1.8, -0.5, "#C8D2DC", [("ac", 0.4, 0.4)])
                                + [part("Tank", (-2.0, -0.15, 0), (0.5, 0.35, 0.5), "materials/tank.json", "cylinder"),
                                   part("Roof", (-2.0, 0.28, 0), (0.55, 0.15, 0.55), "materials/tank.json", "cone")]
                                + building("Right", 2.2, 2.5, 1.2, 1.2, -1.3, "#D9BFA6", [("ac", 0.0, 0.0)])),
    }
    for n, doc in decos.items():
        with open(os.path.join(ROOT, "prefabs", "level", n + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
