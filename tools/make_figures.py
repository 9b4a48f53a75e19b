#!/usr/bin/env python3
"""Writes the two people of the game: the runner figure (assets/prefabs/figure_runner.json) and the
police figure (assets/prefabs/figure_police.json), with their shared materials.

A figure is a few low-poly pieces hung on joints the FigureAnimator turns: hips (Torso), Head,
shoulders (ArmL/R), elbows (ElbowL/R), hips of the legs (LegL/R) and knees (KneeL/R). Limbs are
tubes with ball joints (low-poly meshes of their own, assets/meshes/ball.json and tube.json), the
head a sphere with eyes, brows, a mouth, ears and a nose, the shoes
rounded with a sole. Pieces on the white material take the character's colours (shirt, trousers,
skin, hair); eyes, mouth, soles and shoes keep their own. Sizes are in model units before the
figure's 0.8 scale; the shoe soles rest on y = 0. Run from the repository root: tools/make_figures.py
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")

PAINT = "materials/figure_paint.json"
EYE = "materials/figure_eye.json"
MOUTH = "materials/figure_mouth.json"
SOLE = "materials/figure_sole.json"


def r(v):
    return round(v, 5)


def node(name, pos=(0, 0, 0), oid=None, children=(), rotation=None):
    n = {"name": name}
    if oid:
        n["id"] = oid
    n["position"] = [r(v) for v in pos]
    if rotation:
        n["rotation"] = [r(v) for v in rotation]
    if children:
        n["children"] = list(children)
    return n


def ball_mesh(segments=8, stacks=4):
    """A low-poly ball of diameter 1 (48 faces), lighter than the built-in sphere for small joints."""
    pos, idx = [], []
    for i in range(stacks + 1):
        a = math.pi * i / stacks
        for j in range(segments):
            b = 2 * math.pi * j / segments
            pos += [r(0.5 * math.sin(a) * math.cos(b)), r(0.5 * math.cos(a)), r(0.5 * math.sin(a) * math.sin(b))]
    for i in range(stacks):
        for j in range(segments):
            k = (j + 1) % segments
            a, b, c, d = i * segments + j, i * segments + k, (i + 1) * segments + j, (i + 1) * segments + k
            if i > 0:
                idx += [a, b, c]
            if i < stacks - 1:
                idx += [b, d, c]
    return {"positions": pos, "indices": idx}


def tube_mesh(sides=8):
    """An open tube of diameter 1 and height 2 (like the cylinder, without its caps: the joints' balls
    close the ends), 16 faces."""
    pos, idx = [], []
    for j in range(sides):
        b = 2 * math.pi * j / sides
        x, z = r(0.5 * math.cos(b)), r(0.5 * math.sin(b))
        pos += [x, -1, z, x, 1, z]
    for j in range(sides):
        k = (j + 1) % sides
        a, b, c, d = 2 * j, 2 * j + 1, 2 * k, 2 * k + 1
        idx += [a, b, c, c, b, d]
    return {"positions": pos, "indices": idx}


def renderer(prim, material):
    f = {"primitive": prim} if prim not in ("ball", "tube") else {"mesh": "meshes/%s.json" % prim}
    f["material"] = material
    return {"type": "MeshRenderer", "fields": f}


def mesh(name, prim, pos, size, material=PAINT, children=(), parent=None):
    """A primitive of model size `size` at model offset `pos` from its joint. Children given as
    (prim, name, pos, size, material) tuples are placed in the same joint space and converted into this
    mesh's own (scaled) space, so they follow it when a character is built wider or taller."""
    scale = list(size)
    if prim in ("cylinder", "tube"):
        scale[1] = size[1] / 2  # these meshes are 2 high
    n = {"name": name, "position": [r(v) for v in pos], "scale": [r(v) for v in scale],
         "components": [renderer(prim, material)]}
    kids = []
    for cprim, cname, cpos, csize, cmat in children:
        csc = list(csize)
        if cprim in ("cylinder", "tube"):
            csc[1] = csize[1] / 2
        kids.append({"name": cname, "position": [r((cpos[i] - pos[i]) / scale[i]) for i in range(3)],
                     "scale": [r(csc[i] / scale[i]) for i in range(3)],
                     "components": [renderer(cprim, cmat)]})
    if kids:
        n["children"] = kids
    return n


def head(hat):
    return node("Head", (0, 0.16, 0), "head", [
        mesh("HeadMesh", "sphere", (0, 0.038, 0), (0.07, 0.078, 0.072), children=[
            ("tube", "Neck", (0, -0.004, 0), (0.03, 0.02, 0.03), PAINT),
            ("box", "EyeL", (-0.015, 0.044, 0.034), (0.011, 0.014, 0.006), EYE),
            ("box", "EyeR", (0.015, 0.044, 0.034), (0.011, 0.014, 0.006), EYE),
            ("box", "BrowL", (-0.016, 0.057, 0.033), (0.016, 0.004, 0.006), EYE),
            ("box", "BrowR", (0.016, 0.057, 0.033), (0.016, 0.004, 0.006), EYE),
            ("box", "Mouth", (0, 0.021, 0.033), (0.018, 0.005, 0.006), MOUTH),
            ("ball", "EarL", (-0.036, 0.038, 0), (0.012, 0.02, 0.014), PAINT),
            ("ball", "EarR", (0.036, 0.038, 0), (0.012, 0.02, 0.014), PAINT),
        ]),
        mesh("Nose", "ball", (0, 0.032, 0.037), (0.013, 0.016, 0.014)),
        hat,
    ])


def arm(side):
    s = -1 if side == "L" else 1
    return node("Arm" + side, (0.065 * s, 0.135, 0), "arm" + side.lower(), [
        mesh("Arm%sMesh" % side, "tube", (0, -0.03, 0), (0.028, 0.06, 0.03), children=[
            ("ball", "Shoulder" + side, (0, 0, 0), (0.036, 0.036, 0.036), PAINT)]),
        node("Elbow" + side, (0, -0.06, 0), "elbow" + side.lower(), [
            mesh("Forearm" + side, "tube", (0, -0.025, 0), (0.025, 0.05, 0.026), children=[
                ("ball", "ElbowBall" + side, (0, 0, 0), (0.027, 0.027, 0.027), PAINT)]),
            mesh("Hand" + side, "ball", (0, -0.058, 0.002), (0.028, 0.032, 0.026)),
        ]),
    ])


def leg(side, shoe):
    s = -1 if side == "L" else 1
    return node("Leg" + side, (0.026 * s, 0.15, 0), "leg" + side.lower(), [
        mesh("Leg%sMesh" % side, "tube", (0, -0.035, 0), (0.042, 0.07, 0.044)),
        node("Knee" + side, (0, -0.07, 0), "knee" + side.lower(), [
            mesh("Shin" + side, "tube", (0, -0.033, 0), (0.036, 0.066, 0.037), children=[
                ("ball", "KneeBall" + side, (0, 0, 0), (0.038, 0.038, 0.04), PAINT)]),
            mesh("Shoe" + side, "ball", (0, -0.07, 0.012), (0.042, 0.028, 0.072), shoe, children=[
                ("box", "Sole" + side, (0, -0.081, 0.012), (0.044, 0.008, 0.07), SOLE)]),
        ]),
    ])


def torso(extra=()):
    return mesh("TorsoMesh", "tube", (0, 0.075, 0), (0.094, 0.12, 0.06), children=[
        ("ball", "Shoulders", (0, 0.128, 0), (0.114, 0.044, 0.064), PAINT),
        ("ball", "Pelvis", (0, 0.014, 0), (0.09, 0.05, 0.058), PAINT),
        ("tube", "Belt", (0, 0.022, 0), (0.097, 0.012, 0.062), SOLE),
    ] + list(extra))


def figure(name, skins, follow, hat, shoe, torso_extra=()):
    refs = {k: {"ref": "#" + k.lower()} for k in
            ("torso", "head", "armL", "armR", "legL", "legR", "hat", "elbowL", "elbowR", "kneeL", "kneeR")}
    refs["handL"] = {"ref": "#handl"}
    refs["handR"] = {"ref": "#handr"}
    fields = dict(refs)
    fields["skinColors"] = skins
    fields["followSkinSelect"] = follow
    body = node("Torso", (0, 0.15, 0), "torso", [torso(torso_extra), head(hat), arm("L"), arm("R")])
    fig = {"name": name, "scale": [0.8, 0.8, 0.8], "components": [{"type": "FigureAnimator", "fields": fields}],
           "children": [body, leg("L", shoe), leg("R", shoe)]}
    # The hands carry ids so the animator can paint them with the skin.
    for a in body["children"][2:]:
        for j in a["children"]:
            for m in j.get("children", []):
                if m["name"].startswith("Hand"):
                    m["id"] = "hand" + m["name"][-1].lower()
    return {"objects": [fig]}


PROPS = ("Deck", "Grip", "WheelFL", "WheelFR", "WheelBL", "WheelBR", "Canopy", "CanopyStripe", "LineL", "LineR")


def prop_part(name, holder_scale, pos, size, prim, material, rotation=None):
    """A piece of a runner prop in the holder's own (scaled) space, from sizes in body units."""
    sc = list(size)
    if prim == "cylinder":
        sc[1] = size[1] / 2
    # A quarter turn about z swaps the child's x and y before the holder's scale applies.
    axes = (1, 0, 2) if rotation and abs(rotation[2]) == 90 else (0, 1, 2)
    n = {"name": name, "position": [r(pos[i] / holder_scale[i]) for i in range(3)],
         "scale": [r(sc[i] / holder_scale[axes[i]]) for i in range(3)],
         "components": [{"type": "MeshRenderer", "fields": {"primitive": prim, "material": material}}]}
    if rotation:
        n["rotation"] = list(rotation)
    return n


def dress_runner_props():
    """The skateboard (Body/Van) and the parachute (Body/Du) of prefabs/runner.json get wheels, grip
    tape, a canopy and lines, hung under the objects the game switches on and off."""
    path = os.path.join(ROOT, "prefabs", "runner.json")
    with open(path) as f:
        doc = json.load(f)

    def find(o, name):
        for c in o.get("children", []):
            if c.get("name") == name:
                return c
            hit = find(c, name)
            if hit:
                return hit
        return None

    root = doc["objects"][0]
    van, du = find(root, "Van"), find(root, "Du")
    wheel, grip = "materials/figure_shoe.json", "materials/figure_sole.json"
    vs = van["scale"]
    van["children"] = [c for c in van.get("children", []) if c["name"] not in PROPS] + [
        prop_part("Grip", vs, (0, 0.0085, 0), (0.086, 0.002, 0.2), "box", grip)] + [
        prop_part(n, vs, (x, -0.013, z), (0.024, 0.014, 0.024), "cylinder", wheel, [0, 0, 90])
        for n, x, z in (("WheelFL", -0.034, 0.075), ("WheelFR", 0.034, 0.075),
                        ("WheelBL", -0.034, -0.075), ("WheelBR", 0.034, -0.075))]
    ds = du["scale"]
    canopy = "materials/canopy.json"
    lines = []
    for n, x in (("LineL", -0.1), ("LineR", 0.1)):
        # Straight down from the canopy to the runner's raised hands (no turn: the holder is scaled
        # unevenly, and a turned child would shear).
        lines.append(prop_part(n, ds, (x, -0.12, 0), (0.004, 0.24, 0.004), "box", grip))
    du["children"] = [c for c in du.get("children", []) if c["name"] not in PROPS] + [
        prop_part("Canopy", ds, (0, 0.03, 0), (0.42, 0.14, 0.27), "sphere", canopy),
        prop_part("CanopyStripe", ds, (0, 0.035, 0), (0.12, 0.145, 0.275), "sphere", "materials/hurdle_white.json"),
    ] + lines
    with open(path, "w") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


def main():
    mats = {
        PAINT: {"color": "#FFFFFF"},
        EYE: {"color": "#1C1A22", "emission": [0.02, 0.02, 0.03]},
        MOUTH: {"color": "#7A2E2E"},
        SOLE: {"color": "#2A2A2E"},
        "materials/figure_shoe.json": {"color": "#F4F4F0"},
        "materials/figure_boot.json": {"color": "#18181C"},
        "materials/figure_badge.json": {"color": "#FFD23C", "emission": [0.35, 0.28, 0.05]},
        "materials/canopy.json": {"color": "#E63946"},
        # The runner's soft blob shadow (prefabs/runner.json, Body/Shadow).
        "materials/shadow.json": {"texture": "textures/shadow.png", "color": "#000000B4", "unlit": True,
                                  "blend": "transparent"},
    }
    os.makedirs(os.path.join(ROOT, "meshes"), exist_ok=True)
    for name, m in (("ball", ball_mesh()), ("tube", tube_mesh())):
        with open(os.path.join(ROOT, "meshes", name + ".json"), "w") as f:
            json.dump(m, f)
            f.write("\n")
    for path, m in mats.items():
        with open(os.path.join(ROOT, path), "w") as f:
            json.dump(m, f)
            f.write("\n")

    hair = node("Hair", (0, 0.07, -0.005), "hat", [
        mesh("HairTop", "sphere", (0, -0.014, -0.002), (0.078, 0.04, 0.08)),
        mesh("HairBack", "sphere", (0, -0.036, -0.022), (0.075, 0.058, 0.045)),
        mesh("Fringe", "box", (0, -0.01, 0.032), (0.06, 0.012, 0.014)),
    ])
    runner = figure("FigureRunner", [
        "#E63946 #1D3557 #F1C27D #3B2414",
        "#2A9D8F #264653 #E0AC69 #111111",
        "#F4A261 #3D405B #8D5524 #1B1B1B",
        "#7B2CBF #240046 #FFDBAC #E9C46A",
        "#FFD60A #003566 #C68642 #5C3A21",
        "#06D6A0 #073B4C #F1C27D #EF476F",
    ], True, hair, "materials/figure_shoe.json")
    cap = node("Cap", (0, 0.075, 0), "hat", [
        mesh("CapTop", "cylinder", (0, 0, -0.002), (0.08, 0.026, 0.082)),
        mesh("Visor", "box", (0, -0.01, 0.046), (0.062, 0.007, 0.032)),
        mesh("CapBadge", "box", (0, 0.002, 0.041), (0.014, 0.012, 0.004), "materials/figure_badge.json"),
    ])
    police = figure("FigurePolice", ["#1F3A93 #22223B #F1C27D #10214F"], False, cap, "materials/figure_boot.json",
                    [("box", "Badge", (-0.024, 0.105, 0.03), (0.014, 0.016, 0.004), "materials/figure_badge.json"),
                     ("box", "Radio", (0.026, 0.108, 0.03), (0.012, 0.02, 0.006), SOLE)])
    dress_runner_props()
    for name, doc in (("figure_runner", runner), ("figure_police", police)):
        with open(os.path.join(ROOT, "prefabs", name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
