#!/usr/bin/env python3
"""Writes the obstacle levels: assets/data/listLevelJson.json and its text form, the default
"Remote_Level" (LevelConfig.defaultValues in assets/prefabs/level_config.json).

Each level lists its pieces in order with a band width (out of the roll 1..100) and a limit (how
many of the piece a run may place); bands are laid one after the other from 1, and the plain
platform takes the rest. Run from the repository root: tools/make_levels.py (--check to compare).
"""
import json
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")

NAMES = {
    1: "Flip jump", 2: "Jump between buildings", 3: "Jump down",
    4: "Hurdle 1", 5: "Hurdle 2", 6: "Hurdle 3", 7: "Long jump 1", 8: "Long jump 2", 9: "Long jump 3",
    10: "Slide", 14: "Wall climb", 15: "Trampoline", 21: "Narrow slide", 22: "Long slide", 23: "Wall run",
    25: "Lane obstacle", 28: "Window jump", 31: "Skateboard",
    16: "Moving poles", 17: "Tilted poles", 18: "Free fall", 24: "Rope slide", 26: "Parachute",
    27: "Moving crane", 36: "Crane swing", 37: "Collapsing bridge", 38: "Dropping box", 43: "Falling crane",
    19: "Police chase", 39: "Checkpoint", 40: "Bag of stars", 41: "Magnet", 42: "Double score",
}

# (id, band width, limit) per level, in roll order.
LEVELS = [
    [(1, 20, 6), (2, 10, 3), (25, 10, 10), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2)],
    [(1, 20, 8), (2, 13, 5), (4, 4, 2), (10, 3, 2), (25, 10, 12), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2), (19, 2, 1)],
    [(1, 18, 10), (2, 12, 6), (3, 9, 3), (4, 4, 3), (7, 4, 2), (10, 3, 2), (25, 10, 14), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2), (19, 2, 1)],
    [(1, 14, 12), (2, 12, 8), (3, 9, 5), (4, 3, 3), (5, 3, 2), (7, 3, 2), (15, 2, 1), (10, 3, 2), (21, 2, 1), (22, 2, 1), (25, 10, 16), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2), (19, 3, 2)],
    [(1, 11, 14), (2, 11, 10), (3, 12, 7), (4, 3, 2), (5, 3, 2), (6, 3, 2), (7, 3, 2), (8, 3, 2), (14, 3, 2), (15, 2, 1), (10, 3, 2), (21, 2, 1), (22, 2, 1), (25, 10, 18), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2), (19, 3, 2)],
    [(1, 11, 16), (2, 9, 12), (3, 11, 9), (4, 3, 2), (5, 3, 2), (6, 3, 2), (7, 3, 2), (8, 3, 2), (9, 3, 2), (14, 3, 2), (15, 2, 1), (28, 2, 1), (10, 3, 2), (21, 2, 1), (22, 2, 1), (23, 2, 1), (25, 8, 20), (39, 4, 6), (40, 3, 3), (41, 2, 2), (42, 2, 2), (19, 3, 2)],
    [(1, 10, 18), (2, 9, 14), (3, 11, 10), (4, 3, 3), (5, 3, 3), (6, 3, 3), (7, 3, 2), (8, 3, 2), (9, 3, 2), (14, 3, 2), (15, 3, 2), (28, 2, 1), (10, 3, 2), (21, 2, 1), (22, 2, 1), (23, 2, 1), (31, 2, 1), (25, 7, 22), (39, 3, 6), (40, 2, 3), (41, 1, 2), (42, 1, 2), (19, 3, 3)],
    [(1, 9, 20), (2, 9, 16), (3, 12, 12), (4, 3, 3), (5, 3, 3), (6, 3, 3), (7, 3, 3), (8, 3, 3), (9, 3, 3), (14, 3, 2), (15, 3, 2), (28, 3, 1), (10, 3, 2), (21, 2, 2), (22, 2, 2), (23, 2, 1), (31, 2, 1), (25, 7, 24), (39, 3, 6), (40, 2, 3), (41, 1, 2), (42, 1, 2), (19, 3, 3)],
    [(1, 9, 24), (2, 10, 18), (3, 12, 14), (4, 3, 3), (5, 3, 3), (6, 3, 3), (7, 3, 3), (8, 3, 3), (9, 3, 3), (14, 3, 3), (15, 3, 2), (28, 3, 2), (10, 3, 3), (21, 2, 2), (22, 2, 2), (23, 2, 2), (31, 2, 1), (25, 6, 26), (39, 3, 6), (40, 1, 3), (41, 1, 2), (42, 1, 2), (19, 3, 3)],
    [(1, 10, 28), (2, 10, 22), (3, 12, 16), (4, 3, 4), (5, 3, 4), (6, 3, 4), (7, 3, 3), (8, 3, 3), (9, 3, 3), (14, 3, 3), (15, 3, 2), (28, 3, 2), (10, 3, 3), (21, 2, 2), (22, 2, 2), (23, 2, 2), (31, 2, 1), (25, 5, 28), (39, 3, 6), (40, 1, 3), (41, 1, 2), (42, 1, 2), (19, 2, 3)],
]


# Poles, falls, cranes, rope and parachute, by level: (id, band width, limit). Narrower from level 4,
# where the other families already take most of the roll.
PROPS = [
    [],
    [(37, 2, 2), (38, 2, 2), (43, 2, 2)],
    [(16, 2, 3), (17, 2, 3), (18, 2, 3), (37, 2, 3), (38, 2, 3), (43, 2, 3)],
    [(16, 2, 3), (17, 2, 3), (18, 2, 3), (37, 2, 3), (38, 2, 3), (43, 2, 3), (27, 2, 2), (36, 2, 2)],
] + [[(16, 1, 3), (17, 1, 3), (18, 1, 3), (37, 1, 3), (38, 1, 3), (43, 1, 3), (27, 1, 2), (36, 1, 2), (26, 1, 1), (24, 1, 2)]] * 6


def records(level, rows):
    out = [{"ID_Obstacle": 0, "Name_Obstacle": "Level %d" % level, "Weight_Min": 0, "Weight_Max": 0, "Limit": 0}]
    at = 1
    for pid, width, limit in rows:
        out.append({"ID_Obstacle": pid, "Name_Obstacle": NAMES[pid], "Weight_Min": at, "Weight_Max": at + width - 1, "Limit": limit})
        at += width
    if at > 100:
        raise SystemExit("level %d: bands reach %d, past 100" % (level, at - 1))
    out.append({"ID_Obstacle": 0, "Name_Obstacle": "Plain platform", "Weight_Min": at, "Weight_Max": 100, "Limit": 0})
    return out


def json_text(levels):
    lines = ["{", '  "ListLevel": [']
    for i, recs in enumerate(levels):
        lines.append("    {")
        lines.append('      "Level": %d,' % i)
        lines.append('      "ListObstacle": [')
        for j, rec in enumerate(recs):
            lines.append("        " + json.dumps(rec) + ("," if j < len(recs) - 1 else ""))
        lines.append("      ]")
        lines.append("    }" + ("," if i < len(levels) - 1 else ""))
    lines += ["  ]", "}"]
    return "\n".join(lines) + "\n"


def remote_text(levels):
    head = "ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit"
    parts = [";".join("%d,%s,%d,%d,%d" % (r["ID_Obstacle"], r["Name_Obstacle"], r["Weight_Min"], r["Weight_Max"], r["Limit"])
                      for r in recs) for recs in levels]
    return head + "||" + "||".join(parts)


def main():
    check = "--check" in sys.argv
    levels = [records(i, rows + PROPS[i]) for i, rows in enumerate(LEVELS)]
    list_path = os.path.join(ROOT, "data", "listLevelJson.json")
    config_path = os.path.join(ROOT, "prefabs", "level_config.json")
    new_list = json_text(levels)
    config = open(config_path).read()
    new_config, n = re.subn(r'("type": "LevelConfig",\s*"fields": \{\s*"defaultValues": )"[^"]*"',
                            lambda m: m.group(1) + json.dumps(remote_text(levels)), config, count=1)
    if n != 1:
        raise SystemExit("level_config.json: no LevelConfig.defaultValues found")
    stale = [p for p, old, new in ((list_path, open(list_path).read(), new_list), (config_path, config, new_config)) if old != new]
    if check:
        for p in stale:
            print("differs: " + os.path.relpath(p, ROOT))
        return 1 if stale else 0
    open(list_path, "w").write(new_list)
    open(config_path, "w").write(new_config)
    for p in stale:
        print("wrote: " + os.path.relpath(p, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
