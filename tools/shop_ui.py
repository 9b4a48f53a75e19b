"""The shop of the menu scene: the character tab (rows in unlock order, the character turning on a
stand, name, description, select), the upgrade tab (one row per item) and the 3D stand itself.
Imported by make_front_scenes.py, which writes it into scenes/menu.json."""
import json
import os

A = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
CHARACTERS = json.load(open(os.path.join(A, "characters/catalog.json")))["characters"]

ITEMS = [
    ("Magnet", "Pulls stars to you. Each level: +1 s.", 0, 300),
    ("Double score", "Every star counts twice. Each level: +1 s.", 0, 400),
    ("Skateboard", "Longer rides and parachute glides.", 0, 500),
    ("Parachute", "The parachute platform waits longer.", 1, 0),
]
ITEM_CONFIG = {"Enable": 1, "ListItem": [
    {"Id_Item": i, "Name_Item": n, "Description": d, "OnAds": ads, "Coin_Upgrate": c}
    for i, (n, d, ads, c) in enumerate(ITEMS)]}
CHARACTER_CONFIG = {"Enable": 1, "ListCharacter": [
    {"Id_Character": c["Id_Character"], "Name_Character": c["Name_Character"], "Description": c["Description"],
     "Tutorial_Song": c["Target_Song"]} for c in CHARACTERS]}
ITEM_COLORS = ["#E63946", "#FFD21A", "#3FE0FF", "#1F9A56"]


def boot_objects():
    return [{"name": "ItemConfig", "components": [{"type": "ItemConfig", "fields": {
                "defaultValues": json.dumps(ITEM_CONFIG)}}]},
            {"name": "CharacterConfig", "components": [{"type": "CharacterConfig", "fields": {
                "defaultValues": json.dumps(CHARACTER_CONFIG)}}]}]


def stand():
    """World objects: a camera on the turning character and its podium. Shown while the character
    tab is open; the canvas draws around it."""
    return {"name": "ShopStand", "active": False, "children": [
        {"name": "StandCamera", "position": [0, 0.36, 2.56], "rotation": [10.5, 180, 0],
         "components": [{"type": "Camera", "fields": {"fieldOfView": 34, "nearClipPlane": 0.05,
                                                      "farClipPlane": 30, "backgroundColor": "#2A2160"}}]},
        {"name": "StandLight", "rotation": [40, 150, 0],
         "components": [{"type": "Light", "fields": {"color": "#FFF6E8", "intensity": 1.1}}]},
        {"name": "Podium", "position": [0, -0.02, 0], "scale": [0.3, 0.02, 0.3],
         "components": [{"type": "MeshRenderer", "fields": {"primitive": "cylinder",
                                                            "material": {"inline": {"color": "#3FE0FF"}}}}]},
        {"name": "Ring", "position": [0, 0.001, 0], "rotation": [90, 0, 0], "scale": [0.34, 0.34, 0.004], "id": "ring",
         "components": [{"type": "MeshRenderer", "fields": {"primitive": "cylinder",
                                                            "material": {"inline": {"color": "#FFD21A"}}}},
                        {"type": "RotationCharacterUnlock"}]},
        {"name": "CharacterGroup", "id": "characterGroup", "rotation": [0, 20, 0],
         "components": [{"type": "ChangePlayerUI"},
                        {"type": "WearCharacter", "fields": {"followSkinSelect": False}}],
         "children": [{"name": "Figure", "prefab": "prefabs/figure_runner.json"}]},
    ]}


def shop(h):
    """`h` holds the menu generator's helpers (rect, at, full, image, text, obj, label, button)."""
    at, full, obj, label, button, image, rect = h["at"], h["full"], h["obj"], h["label"], h["button"], h["image"], h["rect"]
    ROUND, PILL, CIRCLE = h["ROUND"], h["PILL"], h["CIRCLE"]
    S = "Canvas/MenuSkin"

    def tab_button(name, x, caption, op, id):
        # children: label, badge, highlight (the third child)
        return obj(name, at(0.5, 1, x, -300, 470, 120), image("#FFFFFF22", PILL, raycast=True),
                   {"type": "Button", "fields": {"onClick": [{"target": {"ref": S}, "operation": op}]}},
                   {"type": "BtnClickPlaySound"},
                   children=[label("Label", full(), caption, 50),
                             obj("Badge", at(1, 1, -20, -20, 40, 40), image("#FF3B5C", CIRCLE), id=id + "Badge",
                                 active=False),
                             obj("Highlight", rect((0, 0), (1, 0), (0, 0), (-60, 10), pivot=(0.5, 0)),
                                 image("#FFD21A", PILL), active=False)], id=id)

    rows = []
    for i, c in enumerate(CHARACTERS):
        col, line = i % 4, i // 4
        look = c["look"]
        rows.append(obj("Character%d" % i, at(0, 1, 135 + 250 * col, -110 - 230 * line, 230, 210),
                        image("#3D3380", ROUND, raycast=True),
                        {"type": "Button", "fields": {"onClick": [{"target": {"ref": S},
                                                                   "operation": "btnSkinClick%d" % i}]}},
                        {"type": "BtnClickPlaySound"},
                        children=[
                            obj("Icon", at(0.5, 0.5, 0, 20, 110, 110), image(look["shirt"], ROUND), children=[
                                obj("Face", at(0.5, 1, 0, -26, 50, 40), image(look["skin"], ROUND))]),
                            label("Name", at(0.5, 0, 0, 30, 220, 50), c["Name_Character"], 34),
                            obj("Unlocked", at(0, 1, 26, -26, 30, 30), image("#1F9A56", CIRCLE), active=False),
                            obj("Badge", at(1, 1, -22, -22, 36, 36), image("#FF3B5C", CIRCLE), active=False),
                            obj("Lock", full(), image("#120E30D0", ROUND), children=[
                                label("Text", at(0.5, 0.5, 0, 0, 220, 60), "%d WINS" % c["Target_Song"], 36,
                                      "#FFD21A")])]))

    char_tab = obj("TabCharacter", full(), children=[
        label("TxtName", at(0.5, 0, 0, 930, 1000, 90), "", 70, "#FFD21A", id="skinName"),
        obj("TxtDescription", at(0.5, 0, 0, 850, 960, 80), h["text"]("", 38, "#FFFFFFCC", bold=False, wrap=True),
            id="skinDesc"),
        button("BtnSelect", at(0.5, 0, 0, 720, 460, 130), "#1F9A56", "Select", [(S, "btnSelectClick")], size=56,
               sprite=PILL, id="btnSelect"),
        obj("Rows", at(0.5, 0, 0, 330, 1040, 500), image("#00000040", ROUND), children=[
            obj("Content", full(), children=rows, id="skinContent")]),
        obj("StandArea", at(0.5, 1, 0, -720, 1000, 620), image("#00000001", raycast=True),
            {"type": "RotationCharacter", "fields": {"characterGroup": {"ref": "#characterGroup"}}}),
    ], id="tabCharacter")

    items = []
    for i, (name, desc, ads, price) in enumerate(ITEMS):
        y = -530 - 300 * i
        markers = [obj("Level%d" % k, at(0, 0.5, 40 + 62 * k, 0, 50, 26), image("#1F9A56", PILL),
                       children=[obj("Now", rect((0, 0), (1, 1), (0, 0), (8, 8)), image("#FFD21A", PILL),
                                     active=False)], id="lvl%d_%d" % (i, k), active=False) for k in range(5)]
        track = [obj("Slot%d" % k, at(0, 0.5, 40 + 62 * k, 0, 50, 26), image("#FFFFFF22", PILL)) for k in range(5)]
        items.append(obj("Item%d" % i, at(0.5, 1, 0, y, 1000, 270), image("#3D3380", ROUND),
                         {"type": "ItemUpgrade", "fields": {
                             "idItemUpgrade": i,
                             "imgUpgarade": [{"ref": "#lvl%d_%d" % (i, k)} for k in range(5)],
                             "imgBtnUpgrate": {"ref": "#btnUp%d" % i},
                             "txtName": {"ref": "#itemName%d" % i},
                             "txtDescription": {"ref": "#itemDesc%d" % i},
                             "txtCoinupgrade": {"ref": "#itemPrice%d" % i},
                             "imgIcon": {"ref": "#itemIcon%d" % i},
                             "imgNotify": {"ref": "#itemBadge%d" % i}}},
                         children=[
                             obj("Icon", at(0, 0.5, 110, 0, 150, 150), image(ITEM_COLORS[i], CIRCLE)),
                             obj("Texts", at(0, 0.5, 420, 40, 440, 150), children=[
                                 label("Name", at(0.5, 1, 0, -30, 440, 60), name, 46, align=3, id="itemName%d" % i),
                                 obj("Desc", at(0.5, 0, 0, 30, 440, 90),
                                     h["text"](desc, 28, "#FFFFFFBB", align=3, bold=False, wrap=True),
                                     id="itemDesc%d" % i)]),
                             obj("BtnUpgrade", at(1, 0.5, -140, 0, 230, 120), image("#1F9A56", PILL, raycast=True),
                                 {"type": "Button", "fields": {}}, {"type": "BtnClickPlaySound"}, children=[
                                     obj("Price", full(), children=[
                                         obj("Icon", at(0, 0.5, 42, 0, 44, 44), image("#FFC928", CIRCLE),
                                             id="itemIcon%d" % i),
                                         label("Txt", at(0.5, 0.5, 22, 0, 150, 80), str(price), 42,
                                               id="itemPrice%d" % i)]),
                                     label("Max", full(), "MAX", 46, "#FFD21A") | {"active": False}],
                                 id="btnUp%d" % i),
                             obj("Levels", at(0, 0, 390, 40, 360, 40), children=track + markers),
                             obj("Badge", at(1, 1, -30, -30, 40, 40), image("#FF3B5C", CIRCLE), id="itemBadge%d" % i,
                                 active=False),
                         ]))
    upgrade_tab = obj("TabUpgrade", full(), children=[obj("Backdrop", full(), image("#2A2160"))] + items, id="tabUpgrade", active=False)

    panel = obj("MenuSkin", full(),
                {"type": "MenuSkin", "fields": {
                    "txtCoin": {"ref": "#shopCoin"},
                    "txtCoinListrong": {"ref": "#coins"},
                    "txtName": {"ref": "#skinName"},
                    "txtDescription": {"ref": "#skinDesc"},
                    "btnChracter": {"ref": "#tabBtnChar"}, "btnUpgrade": {"ref": "#tabBtnUp"},
                    "btnSelect": {"ref": "#btnSelect"}, "Content": {"ref": "#skinContent"},
                    "scrollListsong": {"ref": "#panelMenu"}, "effectRing": {"ref": "#ring"},
                    "stand": {"ref": "ShopStand"}, "hideWhileOpen": [{"ref": "#menuBackground"}],
                    "meshShow": {"ref": "#characterGroup"},
                    "notificationShop": {"ref": "#btnShop"},
                    "tabCharacter": {"ref": "#tabCharacter"}, "tabUpgrate": {"ref": "#tabUpgrade"},
                    "itemUiUpgarte": [{"ref": "Canvas/MenuSkin/TabUpgrade/Item%d" % i}
                                      for i in range(len(ITEMS))]}},
                children=[
                    char_tab, upgrade_tab,
                    obj("TopShade", rect((0, 1), (1, 1), (0, 0), (0, 370), pivot=(0.5, 1)), image("#1B1446")),
                    label("Title", at(0.5, 1, 0, -110, 600, 110), "SHOP", 80, "#FFFFFF"),
                    obj("CoinPill", at(0, 1, 230, -110, 340, 110), image("#00000055", PILL), children=[
                        obj("CoinIcon", at(0, 0.5, 60, 0, 76, 76), image("#FFC928", CIRCLE)),
                        label("TxtCoin", at(0, 0.5, 225, 0, 200, 90), "0", 58, "#FFE27A", align=3, id="shopCoin")]),
                    button("BtnClose", at(1, 1, -110, -110, 130, 130), "#FFFFFF33", "\u2715",
                           [(S, "btnCloseMenuSkin")], size=70, sprite=CIRCLE),
                    tab_button("BtnCharacter", -250, "CHARACTERS", "btnTabCharacter", "tabBtnChar"),
                    tab_button("BtnUpgrade", 250, "UPGRADES", "btnTabBooters", "tabBtnUp"),
                ], id="menuSkin", active=False)
    return panel


def shop_button(h):
    at, obj, label, image = h["at"], h["obj"], h["label"], h["image"]
    return obj("BtnShop", at(1, 1, -440, -100, 190, 130), image("#E0691F", h["ROUND"], raycast=True),
               {"type": "Button", "fields": {"onClick": [{"target": {"ref": "Canvas"}, "operation": "openMenu"}]}},
               {"type": "BtnClickPlaySound"},
               {"type": "NotificationShop", "fields": {"imgNotifyShop": {"ref": "#shopBadge"},
                                                        "imgNotifyCharacter": {"ref": "#tabBtnCharBadge"},
                                                        "imgNotifyItemUpgrade": {"ref": "#tabBtnUpBadge"}}},
               children=[label("Label", h["full"](), "SHOP", 46),
                         obj("Badge", at(1, 1, -20, -20, 44, 44), image("#FF3B5C", h["CIRCLE"]), id="shopBadge",
                             active=False)], id="btnShop")
