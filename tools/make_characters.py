#!/usr/bin/env python3
"""Writes the character catalog (assets/characters/catalog.json) and the headwear prefabs
(assets/prefabs/headwear/*.json). Each character is a variation on the runner figure: colours,
build (height, width, head, limbs), its hair and an optional piece of headwear."""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def box(name, pos, scale, color, prim="box", rot=None):
    o = {"name": name, "position": pos, "scale": scale,
         "components": [{"type": "MeshRenderer",
                         "fields": {"primitive": prim, "material": {"inline": {"color": color}}}}]}
    if rot:
        o["rotation"] = rot
    return o


# Positions are under the figure's Head (head cube 0.07, its top at y = 0.07).
HEADWEAR = {
    "cap": [box("Crown", [0, 0.078, 0], [0.076, 0.024, 0.076], "#D62828"),
            box("Peak", [0, 0.07, 0.05], [0.07, 0.008, 0.04], "#D62828")],
    "beanie": [box("Knit", [0, 0.082, 0], [0.078, 0.032, 0.078], "#2EC4B6"),
               box("Bobble", [0, 0.106, 0], [0.024, 0.024, 0.024], "#FFFFFF", "sphere")],
    "tophat": [box("Brim", [0, 0.074, 0], [0.11, 0.008, 0.11], "#1B1B1B", "cylinder"),
               box("Tube", [0, 0.112, 0], [0.07, 0.034, 0.07], "#1B1B1B", "cylinder"),
               box("Band", [0, 0.084, 0], [0.072, 0.006, 0.072], "#C1121F", "cylinder")],
    "headphones": [box("BandTop", [0, 0.078, 0], [0.082, 0.01, 0.016], "#222222"),
                   box("CupL", [-0.041, 0.036, 0], [0.014, 0.034, 0.03], "#FF006E"),
                   box("CupR", [0.041, 0.036, 0], [0.014, 0.034, 0.03], "#FF006E")],
    "mohawk": [box("Crest", [0, 0.086, -0.004], [0.018, 0.036, 0.074], "#FF5400")],
    "bun": [box("Top", [0, 0.074, -0.004], [0.074, 0.014, 0.074], "#6F1D1B"),
            box("Bun", [0, 0.09, -0.022], [0.036, 0.036, 0.036], "#6F1D1B", "sphere"),
            box("Fringe", [0, 0.062, 0.034], [0.074, 0.014, 0.01], "#6F1D1B")],
    "helmet": [box("Shell", [0, 0.06, -0.002], [0.088, 0.05, 0.088], "#F7F7F7", "sphere"),
               box("Visor", [0, 0.05, 0.04], [0.07, 0.016, 0.01], "#3A86FF")],
}

CHARACTERS = [
    ("Rex", "The first runner off the roofs. Red hoodie, ready to go.", 0,
     {"shirt": "#E63946", "trousers": "#1D3557", "skin": "#F1C27D", "hair": "#3B2414", "shoes": "#F1FAEE",
      "hairStyle": "short"}),
    ("Kai", "Lanky and fast. Never seen without his cap.", 1,
     {"shirt": "#2A9D8F", "trousers": "#264653", "skin": "#E0AC69", "hair": "#111111", "shoes": "#E9C46A",
      "height": 1.12, "width": 0.9, "limbs": 0.88, "head": 0.95, "hairStyle": "none", "headwear": "cap"}),
    ("Mila", "Counts the beat out loud. Hair up, sneakers laced.", 3,
     {"shirt": "#F4A261", "trousers": "#3D405B", "skin": "#8D5524", "shoes": "#FFFFFF",
      "height": 0.94, "width": 0.88, "head": 1.06, "hairStyle": "none", "headwear": "bun"}),
    ("Bruno", "Built like a crate and jumps like a spring.", 5,
     {"shirt": "#FFD60A", "trousers": "#003566", "skin": "#C68642", "hair": "#5C3A21", "shoes": "#000814",
      "height": 0.92, "width": 1.3, "limbs": 1.3, "head": 1.0, "hairStyle": "none", "headwear": "beanie"}),
    ("Vex", "Plays every drop in his own headphones.", 8,
     {"shirt": "#7B2CBF", "trousers": "#240046", "skin": "#FFDBAC", "hair": "#E9C46A", "shoes": "#C77DFF",
      "height": 1.05, "width": 0.95, "head": 1.1, "hairStyle": "short", "headwear": "headphones"}),
    ("Punk", "Loud hair, louder shoes.", 12,
     {"shirt": "#111111", "trousers": "#6C757D", "skin": "#F1C27D", "shoes": "#EF476F",
      "height": 1.0, "width": 1.05, "limbs": 0.95, "hairStyle": "none", "headwear": "mohawk"}),
    ("Lord Tap", "A gentleman on the roofs: top hat and a perfect rhythm.", 16,
     {"shirt": "#14213D", "trousers": "#14213D", "skin": "#FFE0BD", "shoes": "#000000",
      "height": 1.18, "width": 0.85, "head": 0.9, "limbs": 0.85, "hairStyle": "none", "headwear": "tophat"}),
    ("Nova", "Rides the skateboard at full speed, helmet on.", 20,
     {"shirt": "#06D6A0", "trousers": "#073B4C", "skin": "#A0522D", "shoes": "#FFD166",
      "height": 0.88, "width": 1.0, "head": 1.15, "hairStyle": "none", "headwear": "helmet"}),
]


def main():
    os.makedirs(os.path.join(ROOT, "characters"), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "prefabs", "headwear"), exist_ok=True)
    for name, parts in HEADWEAR.items():
        doc = {"objects": [{"name": "Headwear_" + name, "children": parts}]}
        with open(os.path.join(ROOT, "prefabs", "headwear", name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
    chars = []
    for i, (name, desc, target, look) in enumerate(CHARACTERS):
        look = dict(look)
        if look.get("headwear"):
            look["headwear"] = "prefabs/headwear/%s.json" % look["headwear"]
        chars.append({"Id_Character": i, "Name_Character": name, "Description": desc, "Target_Song": target,
                      "typeUnlock": "Song", "unlock": i == 0, "look": look})
    with open(os.path.join(ROOT, "characters", "catalog.json"), "w") as f:
        json.dump({"characters": chars}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
