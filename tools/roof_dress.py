#!/usr/bin/env python3
"""Roof dressing shared by the piece tools: a building under every roof slab.

`dress(size)` gives the children to hang under a roof box of world size (width, depth, length): a
window facade just inside the slab's top, a cornice ledge below the roof line and a low parapet lip
on each side. They are drawn only (no colliders, default layer), in the slab's unit space, so they
stretch with it when the level builder scales a platform to its beat gap. Run as a script after the
piece tools, it dresses the hand-made pieces' roofs in place too; running it again gives the same files.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
FACADE = "materials/facade_route.json"
LEDGE = "materials/ledge.json"
DRESS = ("Facade", "Cornice", "ParapetL", "ParapetR")


def _r(v):
    return round(v, 5)


def _part(name, size, centre, world, material):
    """A box of world size `world` at world offset `centre` from the slab centre, in slab units."""
    return {
        "name": name,
        "position": [_r(centre[i] / size[i]) for i in range(3)],
        "scale": [_r(world[i] / size[i]) for i in range(3)],
        "components": [{"type": "MeshRenderer", "fields": {"primitive": "box", "material": material}}],
    }


def dress(size):
    w, d, l = size
    top = d / 2
    return [
        _part("Facade", size, (0, -0.03, 0), (w + 0.012, d - 0.06, l + 0.006), FACADE),
        _part("Cornice", size, (0, top - 0.075, 0), (w + 0.05, 0.025, l), LEDGE),
        _part("ParapetL", size, (-(w / 2 - 0.012), top + 0.01, 0), (0.024, 0.02, l), LEDGE),
        _part("ParapetR", size, ((w / 2 - 0.012), top + 0.01, 0), (0.024, 0.02, l), LEDGE),
    ]


def dressed(node, size):
    """`node` (a roof slab) with the dressing as its last children, replacing an older dressing."""
    kids = [c for c in node.get("children", []) if c.get("name") not in DRESS]
    node["children"] = kids + dress(size)
    return node


def materials():
    for path, doc in ((FACADE, {"texture": "textures/facade.png", "tiling": [3, 6], "color": "#F2EEE8"}),
                      (LEDGE, {"color": "#E6E0D2"})):
        with open(os.path.join(ROOT, path), "w") as f:
            json.dump(doc, f)
            f.write("\n")


def main():
    materials()
    folders = [os.path.join(ROOT, "prefabs", "level"), os.path.join(ROOT, "prefabs", "pieces")]
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".json") or name.startswith("deco_"):
                continue
            path = os.path.join(folder, name)
            with open(path) as f:
                text = f.read()
            doc = json.loads(text)
            changed = []

            def walk(o):
                for c in o.get("children", []):
                    mats = [m["fields"].get("material") for m in c.get("components", []) if m["type"] == "MeshRenderer"]
                    if c.get("layer") == 8 and "materials/level.json" in mats:
                        # A "Slab" is a unit box under a body the builder stretches: (0.8, 1, length).
                        size = (0.8, 1.0, 1.0) if c.get("name") == "Slab" else tuple(c["scale"])
                        before = json.dumps(c, sort_keys=True)
                        dressed(c, size)
                        if json.dumps(c, sort_keys=True) != before:
                            changed.append(c["name"])
                    walk(c)

            for o in doc["objects"]:
                walk(o)
            if changed:
                with open(path, "w") as f:
                    json.dump(doc, f, indent=1)
                    f.write("\n")


if __name__ == "__main__":
    main()
