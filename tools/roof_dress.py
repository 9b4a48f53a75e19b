#!/usr/bin/env python3
"""Roof dressing shared by the piece tools: a building under every roof slab.

`dress(size)` gives the child to hang under a roof box of world size (width, depth, length): one mesh
(meshes/roof_dress_<depth>.json) with a window facade just inside the slab's sides, a cornice ledge
below the roof line, both on the facade texture (one object and one
material a roof, so the static batches stay few). It is drawn only (no collider, default layer), in
the slab's unit space, so it stretches with the slab when the level builder scales a platform to its
beat gap. Run as a script after the
piece tools, it dresses the hand-made pieces' roofs in place too; running it again gives the same files.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
MATERIAL = "materials/facade_route.json"
DRESS = ("Dress",)
OLD = ("Facade", "Cornice", "Ledge", "ParapetL", "ParapetR")  # earlier dressings
WIDTH = 0.8
# Where the facade texture (textures/facade.png, two floors of two windows a tile) is its plain ledge
# band: the cornice samples it there.
LEDGE_UV = (0.25, 0.906)
TILES_PER_UNIT = 1.5  # facade tiles (two floors each) per unit of slab height
BAYS = 1.5             # window pairs across the slab's width and per unit of length


def _r(v):
    return round(v, 5)


def _box_faces(lo, hi, faces, uv_of):
    """Quads of an axis box in slab units; `faces` picks sides from "+x -x +y -y +z -z"."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    quads = {
        "+x": [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)],
        "-x": [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)],
        "+z": [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
        "-z": [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)],
        "+y": [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)],
        "-y": [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
    }
    out = []
    for f in faces.split():
        q = quads[f]
        out.append((q, [uv_of(f, p) for p in q]))
    return out


def dress_mesh(depth):
    """One mesh under a roof slab of world size (0.8, depth, length), in the slab's unit space: the
    window facade round its sides just under the roof line and a cornice ledge. Faces that are never
    seen from the follow camera (the backs, the undersides) are left out: 12 triangles a roof."""
    w, d = WIDTH, depth
    sx, sy = 1 / w, 1 / d  # world to slab units across and up (along z a unit is the slab's length)
    top = 0.5
    quads = []

    def facade_uv(face, p):
        x, y, z = p
        across = z if face in ("+x", "-x") else x * w
        return (_r(across * BAYS * 2), _r((top - y) * d * TILES_PER_UNIT))

    def ledge_uv(face, p):
        return LEDGE_UV

    e = 0.006
    quads += _box_faces((-0.5 - e * sx, -0.5, -0.5 - 0.003), (0.5 + e * sx, top - 0.06 * sy, 0.5 + 0.003),
                        "+x -x -z", facade_uv)
    c = 0.025 * sx
    quads += _box_faces((-0.5 - c, top - 0.0875 * sy, -0.5), (0.5 + c, top - 0.0625 * sy, 0.5),
                        "+x -x +y", ledge_uv)
    pos, uvs, idx = [], [], []
    for q, uv in quads:
        base = len(pos) // 3
        for p, t in zip(q, uv):
            pos += [_r(v) for v in p]
            uvs += list(t)
        idx += [base, base + 1, base + 2, base, base + 2, base + 3]
    return {"positions": pos, "uvs": uvs, "indices": idx}


def mesh_path(depth):
    return "meshes/roof_dress_%s.json" % ("%g" % depth).replace(".", "_")


_DEPTHS = set()


def dress(size):
    _DEPTHS.add(size[1])
    return [{"name": "Dress", "components": [{"type": "MeshRenderer",
                                              "fields": {"mesh": mesh_path(size[1]), "material": MATERIAL}}]}]


def dressed(node, size):
    """`node` (a roof slab) with the dressing as its last child, replacing an older dressing."""
    kids = [c for c in node.get("children", []) if c.get("name") not in DRESS + OLD]
    node["children"] = kids + dress(size)
    write_meshes()
    return node


def write_meshes():
    os.makedirs(os.path.join(ROOT, "meshes"), exist_ok=True)
    for depth in sorted(_DEPTHS):
        with open(os.path.join(ROOT, mesh_path(depth)), "w") as f:
            json.dump(dress_mesh(depth), f)
            f.write("\n")


def materials():
    for path, doc in ((MATERIAL, {"texture": "textures/facade.png", "color": "#F2EEE8"}),):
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
