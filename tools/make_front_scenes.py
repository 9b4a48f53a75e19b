#!/usr/bin/env python3
"""Writes the boot, menu and thank-you scenes, the music player prefab, the menu's interface sprites
and the click sound. Run from the repository root: python3 tools/make_front_scenes.py"""
import json, math, os, struct, sys, wave, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shop_ui  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
A = os.path.join(ROOT, "assets")
BOLD = "fonts/DejaVuSans-Bold.ttf"
REG = "fonts/DejaVuSans.ttf"
ROUND = "textures/ui/rounded.json"
PILL = "textures/ui/pill.json"
CIRCLE = "textures/ui/circle.png"


# ---------- sprites and sound ----------

def png(path, w, h, pixel):
    rows = b""
    for y in range(h):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)


def rounded(size, radius):
    def px(x, y):
        cx = min(max(x + 0.5, radius), size - radius)
        cy = min(max(y + 0.5, radius), size - radius)
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        a = max(0.0, min(1.0, radius - d + 0.5))
        return (255, 255, 255, int(a * 255))
    return px


def write_assets():
    png(os.path.join(A, "textures/ui/rounded.png"), 96, 96, rounded(96, 28))
    png(os.path.join(A, "textures/ui/pill.png"), 128, 128, rounded(128, 64))
    png(os.path.join(A, "textures/ui/circle.png"), 128, 128, rounded(128, 64))
    json.dump({"texture": "textures/ui/rounded.png", "border": [32, 32, 32, 32]},
              open(os.path.join(A, ROUND), "w"), indent=2)
    json.dump({"texture": "textures/ui/pill.png", "border": [63, 63, 63, 63]},
              open(os.path.join(A, PILL), "w"), indent=2)
    # A short woodblock-like click: a decaying 1.6 kHz tone, 45 ms, 44.1 kHz mono.
    rate, n = 44100, int(44100 * 0.045)
    with wave.open(os.path.join(A, "audio/click.wav"), "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        frames = b"".join(struct.pack("<h", int(20000 * math.exp(-i / (rate * 0.008)) *
                                                math.sin(2 * math.pi * 1600 * i / rate))) for i in range(n))
        w.writeframes(frames)


# ---------- scene building helpers ----------

def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=None):
    f = {"anchorMin": list(amin), "anchorMax": list(amax), "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if pivot: f["pivot"] = list(pivot)
    return {"type": "RectTransform", "fields": f}


def full():
    return rect((0, 0), (1, 1))


def at(ax, ay, x, y, w, h):
    return rect((ax, ay), (ax, ay), (x, y), (w, h))


def image(color, sprite=None, raycast=False, **extra):
    f = {"color": color, "raycastTarget": raycast}
    if sprite:
        f["sprite"] = sprite
        if sprite.endswith(".json"): f["type"] = 1
    f.update(extra)
    return {"type": "Image", "fields": f}


def text(s, size, color="#FFFFFF", align=4, bold=True, wrap=False):
    return {"type": "Text", "fields": {"text": s, "fontSize": size, "color": color, "alignment": align,
                                       "raycastTarget": False, "wrap": wrap, "font": BOLD if bold else REG}}


def obj(name, *components, children=(), id=None, active=True):
    o = {"name": name, "components": list(components)}
    if children: o["children"] = list(children)
    if id: o["id"] = id
    if not active: o["active"] = False
    return o


def label(name, r, s, size, color="#FFFFFF", align=4, bold=True, id=None):
    return obj(name, r, text(s, size, color, align, bold), id=id)


def button(name, r, color, caption, calls, size=64, sprite=ROUND, caption_color="#FFFFFF", id=None,
           children=(), press_effect=True):
    comps = [r, image(color, sprite, raycast=True),
             {"type": "Button", "fields": {"onClick": [{"target": {"ref": t}, "operation": op} for t, op in calls]}}]
    if press_effect: comps.append({"type": "BtnClickPlaySound"})
    kids = []
    if caption:
        kids.append(label("Label", full(), caption, size, caption_color))
    kids += list(children)
    return obj(name, *comps, children=kids, id=id)


def mix(a, b, t):
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02X" % round(x + (y - x) * t) for x, y in zip(ca, cb))


def sky_background():
    # A dusk sky in soft bands down to a warm horizon, and the city's rooftops against it.
    bands = []
    n = 14
    for i in range(n):
        t = i / (n - 1)
        top, bottom = 1 - i / n, 1 - (i + 1) / n
        color = mix("#140F3A", "#4B2A78", t / 0.7) if t < 0.7 else mix("#4B2A78", "#C8587A", (t - 0.7) / 0.3)
        bands.append(obj("Band%d" % i, rect((0, bottom), (1, top)), image(color)))
    roofs = []
    x = 0.0
    heights = [0.10, 0.16, 0.12, 0.21, 0.09, 0.14, 0.18, 0.11, 0.15, 0.08, 0.19, 0.13]
    widths = [0.07, 0.09, 0.06, 0.10, 0.08, 0.07, 0.09, 0.06, 0.10, 0.07, 0.08, 0.13]
    for i, (h, w) in enumerate(zip(heights, widths)):
        roofs.append(obj("Roof%d" % i, rect((x, 0), (min(1.0, x + w), h)), image("#0E0A26")))
        x += w
    return obj("Background", full(), image("#140F3A"), children=bands + roofs, id="menuBackground")


def loading_bar(prefix, fill_id, run_id, y, width=820):
    return obj(prefix, at(0.5, 0, 0, y, width, 44), image("#FFFFFF2A", PILL), children=[
        obj("Fill", rect((0, 0), (1, 1), (0, 0), (-24, -16)),
            image("#3FE0FF", type=3, fillMethod=0, fillOrigin=0, fillAmount=0), id=fill_id),
        obj("Runner", rect((0, 0.5), (0, 0.5), (0, 64), (56, 72)), image("#FFD21A", ROUND), id=run_id),
    ])


def canvas(name, comps, children, order=0):
    return obj(name, {"type": "Canvas", "fields": {"referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5,
                                                   "sortingOrder": order}}, *comps, children=children)


def write(path, objects):
    with open(os.path.join(A, path), "w") as f:
        json.dump({"objects": objects}, f, indent=1)
        f.write("\n")


HELPERS = {"rect": rect, "at": at, "full": full, "image": image, "text": text, "obj": obj, "label": label,
           "button": button, "ROUND": ROUND, "PILL": PILL, "CIRCLE": CIRCLE}


# ---------- the song list configuration (in-app defaults) ----------

CATALOG = json.load(open(os.path.join(A, "songs/catalog.json")))["songs"]
LIST_SONG = {"Enable": 1, "Original_Coin": 100, "VideoAds_Coin": 100, "ListSong": [
    {"Id_Song": s["Id_Song"], "Name_Song": s["Name_Song"], "Type_Song": s["typeSong"],
     "Currency_Song": s.get("Currency", 0)} for s in CATALOG]}
ORDER = {"ListSong": [{"Numerical_order": i, "Name_Song": s["Name_Song"]} for i, s in enumerate(CATALOG)]}


# ---------- the music player ----------

def sound_manager_prefab():
    return obj("SoundManager",
               {"type": "AudioSource", "fields": {"playOnAwake": False}},
               {"type": "AudioSource", "fields": {"playOnAwake": False, "clip": "audio/click.wav"}},
               {"type": "SoundManager", "fields": {
                   "dataSong": "songs/catalog.json",
                   "music": {"ref": "SoundManager", "component": 0},
                   "buttonClick": {"ref": "SoundManager", "component": 1}}})


# ---------- song rows ----------

def song_row():
    """One song of the list: a row button, the preview disc, name and best score, rank stars, the
    play button (free caption, price tag or video badge) and the like heart."""
    stars = [obj("Star%d" % i, at(0, 0.5, 40 * i, 0, 34, 34), image("#FFFFFF40", CIRCLE), id="star%d" % i)
             for i in range(3)]
    return obj("ItemSong", rect((0, 1), (1, 1), (0, 0), (-40, 220), pivot=(0.5, 1)),
               image("#3D3380", ROUND, raycast=True),
               {"type": "Button", "fields": {}},
               {"type": "ItemSong", "fields": {
                   "txtName": {"ref": "#name"}, "txtScore": {"ref": "#score"}, "txtCoin": {"ref": "#price"},
                   "btnBgSong": {"ref": "ItemSong"}, "btnPlayMusic": {"ref": "#disc"},
                   "btnPlayGame": {"ref": "#play"}, "btnLike": {"ref": "#like"},
                   "autoRound": {"ref": "#disc"}, "groupStar": {"ref": "#stars"},
                   "txtViewVideo": {"ref": "#video"}, "effBtnPlay": {"ref": "#glow"},
                   "groupCoin": {"ref": "#coin"}, "lblPlay": {"ref": "#lblPlay"},
                   "rank": [{"ref": "#star0"}, {"ref": "#star1"}, {"ref": "#star2"}]}},
               children=[
                   obj("Glow", rect((0, 0), (1, 1), (0, 0), (12, 12)), image("#3FE0FF55", ROUND), id="glow",
                       active=False),
                   obj("Disc", at(0, 0.5, 110, 0, 150, 150), image("#1F9A56", CIRCLE, raycast=True),
                       {"type": "Button", "fields": {}}, {"type": "AutoRound"}, {"type": "BtnClickPlaySound"},
                       children=[obj("Hole", at(0.5, 0.5, 0, 0, 56, 56), image("#1B1446", CIRCLE)),
                                 obj("Mark", at(0.5, 0.5, 0, 46, 14, 30), image("#FFFFFFCC", ROUND))],
                       id="disc"),
                   label("TxtName", rect((0, 0.5), (1, 1), (0, -8), (-520, -16)), "Song", 48, align=3, id="name")
                   | {"components": [rect((0, 0.5), (1, 1), (-10, -8), (-500, -16)), text("Song", 48, align=3)]},
                   obj("Best", rect((0, 0), (1, 0.5), (-10, 10), (-500, -20)), children=[
                       label("Label", at(0, 0.5, 50, 0, 100, 60), "BEST", 30, "#FFFFFFAA", bold=False),
                       label("TxtScore", at(0, 0.5, 200, 0, 180, 60), "0", 38, "#FFE27A", align=3, id="score"),
                       obj("Stars", at(0, 0.5, 330, 0, 120, 40), children=stars, id="stars"),
                   ]),
                   obj("BtnLike", at(1, 0.5, -290, 0, 90, 90), image("#FFFFFF59", CIRCLE, raycast=True),
                       {"type": "Button", "fields": {}}, {"type": "BtnClickPlaySound"},
                       children=[label("Heart", full(), "\u2665", 56, "#1B1446")], id="like"),
                   obj("BtnPlayGame", at(1, 0.5, -130, 0, 200, 110), image("#1F9A56", PILL, raycast=True),
                       {"type": "Button", "fields": {}}, {"type": "BtnClickPlaySound"},
                       children=[
                           label("Label", full(), "PLAY", 44, id="lblPlay"),
                           obj("GroupCoin", full(), children=[
                               obj("Coin", at(0, 0.5, 40, 0, 44, 44), image("#FFC928", CIRCLE)),
                               label("TxtCoin", at(0.5, 0.5, 20, 0, 130, 80), "0", 42, "#3A2300", id="price"),
                           ], id="coin", active=False),
                           label("TxtViewVideo", full(), "\u25B6 AD", 40, id="video") | {"active": False},
                       ], id="play"),
               ])


def my_music_row():
    """The "My music" title in the song list: the count of the player's songs, the import entry's
    line and the bar of an import in progress."""
    return obj("ItemMyMusic", rect((0, 1), (1, 1), (0, 0), (-40, 220), pivot=(0.5, 1)),
               image("#1F5E7A", ROUND), children=[
                   label("Title", rect((0, 0.55), (1, 1), (40, 0), (-80, 0)), "MY MUSIC", 54, "#3FE0FF", align=3),
                   label("TxtCount", rect((0, 0.55), (1, 1), (-40, 0), (-80, 0)), "no songs yet", 38, "#FFFFFFAA",
                         align=5, bold=False),
                   label("TxtStatus", rect((0, 0.2), (1, 0.55), (40, 0), (-80, 0)),
                         "Drop an audio file on the window to add it", 36, "#FFFFFFDD", align=3, bold=False),
                   obj("ImportBar", rect((0, 0.08), (1, 0.22), (0, 0), (-80, 0)), image("#FFFFFF2A", PILL), children=[
                       obj("ImportFill", rect((0, 0), (1, 1), (0, 0), (-12, -8)),
                           image("#3FE0FF", type=3, fillMethod=0, fillOrigin=0, fillAmount=0))], active=False),
               ])


def policy_row():
    return obj("ItemPolicy", rect((0, 1), (1, 1), (0, 0), (-40, 180), pivot=(0.5, 1)), children=[
        button("BtnPolicy", at(0.5, 0.5, 0, 0, 560, 100), "#FFFFFF22", "Privacy policy", [], size=40,
               sprite=PILL)])


def download_panel():
    # Root > Area (tap cancels) > Box > title, bar, percentage.
    return obj("PanelDownload", full(), children=[
        obj("Area", full(), image("#000000B0", raycast=True), {"type": "PopUpInternet", "fields": {"isDownlaod": True}},
            children=[obj("Box", at(0.5, 0.5, 0, 0, 860, 420), image("#2A2160", ROUND), children=[
                label("Title", at(0.5, 1, 0, -90, 800, 90), "Downloading song", 56),
                label("TxtProgress", at(0.5, 0.5, 0, -30, 400, 90), "0%", 60, "#3FE0FF"),
                label("Hint", at(0.5, 0, 0, 60, 800, 60), "Tap to cancel", 36, "#FFFFFF99", bold=False),
            ])])])


def error_panel():
    # Root > Area (tap closes; closes itself after 2 s) > Box > Inner > the message.
    return obj("PanelError", full(), children=[
        obj("Area", full(), image("#00000080", raycast=True), {"type": "PopUpInternet", "fields": {"isDownlaod": False}},
            children=[obj("Box", at(0.5, 0.5, 0, 0, 900, 300), image("#C0395A", ROUND), children=[
                obj("Inner", rect((0, 0), (1, 1), (0, 0), (-60, -40)), children=[
                    obj("TxtMessage", full(), text("", 46, wrap=True))])])])])


# ---------- the daily bonus ----------

# Day 1 to 5 of the first cycle; later cycles alternate bonuses 3 and 0. A song bonus with every song
# already open pays its coins instead.
DAILY_BONUS = [
    {"id_dailyBonus": 0, "number_Day": "1", "description": "100 coins", "typeBonus": "Coin", "coin": 100,
     "imgBonus": "$"},
    {"id_dailyBonus": 1, "number_Day": "2", "description": "A new runner", "typeBonus": "UnlockSkin", "coin": 0,
     "imgBonus": "\u263A"},
    {"id_dailyBonus": 2, "number_Day": "3", "description": "200 coins", "typeBonus": "Coin", "coin": 200,
     "imgBonus": "$$"},
    {"id_dailyBonus": 3, "number_Day": "4", "description": "Lucky coins", "typeBonus": "Random", "coin": 150,
     "imgBonus": "?"},
    {"id_dailyBonus": 4, "number_Day": "5", "description": "A new song", "typeBonus": "UnlockMusic", "coin": 300,
     "imgBonus": "\u266B"},
]
DAILY_REMOTE = {"Enable": 1, "ListDailyBonus": [
    {"id_DailyBonus": b["id_dailyBonus"], "Description": b["description"], "TypeBonus": b["typeBonus"],
     "Coin": b["coin"]} for b in DAILY_BONUS]}


def bonus_row():
    """One day of the daily bonus: the picture on its kind's colour, the day label, the reward's name,
    the today frame, the taken tick and the collect burst."""
    return obj("ItemBonus", rect((0, 1), (1, 1), (0, 0), (-60, 145), pivot=(0.5, 1)),
               image("#3D3380", ROUND),
               {"type": "ItemBonus", "fields": {
                   "txtName": {"ref": "#bname"}, "txtDay": {"ref": "#bday"}, "txtIcon": {"ref": "#bicon"},
                   "imgBonus": {"ref": "#bimg"}, "imgTick": {"ref": "#btick"}, "imgSelected": {"ref": "#bsel"},
                   "effect": {"ref": "#beff"}}},
               children=[
                   obj("Selected", rect((0, 0), (1, 1), (0, 0), (14, 14)), image("#FFD21A", ROUND), id="bsel",
                       active=False, children=[obj("Inner", rect((0, 0), (1, 1), (0, 0), (-14, -14)),
                                                   image("#3D3380", ROUND))]),
                   obj("Effect", rect((0, 0), (1, 1), (0, 0), (30, 30)), image("#FFE27A66", ROUND), id="beff",
                       active=False),
                   label("TxtDay", at(0, 0.5, 120, 0, 200, 80), "Day 1", 44, "#FFD21A", id="bday"),
                   obj("ImgBonus", at(0, 0.5, 300, 0, 110, 110), image("#FFC928", CIRCLE), id="bimg", children=[
                       label("Icon", full(), "$", 54, "#1B1446", id="bicon")]),
                   label("TxtName", rect((0, 0), (1, 1), (180, 0), (-560, 0)), "100 coins", 46, align=3, id="bname"),
                   obj("Tick", at(1, 0.5, -80, 0, 90, 90), image("#1F9A56", CIRCLE), id="btick", active=False,
                       children=[label("Mark", full(), "\u2713", 60)]),
               ])


def daily_bonus_dialog():
    window = obj("Window", at(0.5, 0.5, 0, 0, 960, 1380), image("#2A2160", ROUND, raycast=True), children=[
        label("Title", at(0.5, 1, 0, -90, 900, 110), "DAILY BONUS", 80, "#FFD21A"),
        label("Sub", at(0.5, 1, 0, -185, 900, 70), "A reward every day you play", 40, "#FFFFFFBB", bold=False),
        obj("CoinPill", at(0.5, 1, 0, -280, 340, 100), image("#00000055", PILL), children=[
            obj("CoinIcon", at(0, 0.5, 60, 0, 70, 70), image("#FFC928", CIRCLE)),
            label("TxtCoin", at(0, 0.5, 220, 0, 200, 90), "0", 54, "#FFE27A", align=3, id="bonusCoins")]),
        obj("Content", rect((0, 1), (1, 1), (0, -360), (0, 800), pivot=(0.5, 1)), id="bonusContent"),
        obj("Reward", at(0.5, 0, 0, 130, 620, 170), image("#3FE0FF44", PILL), id="imgReward", active=False),
        button("BtnCollect", at(0.5, 0, 0, 130, 560, 140), "#1F9A56", "COLLECT",
               [("Canvas/DailyBonus", "collect")], size=64, sprite=PILL),
        obj("LockSelected", at(0.5, 0, 0, 130, 700, 150), image("#2A2160", ROUND, raycast=True), id="imgLock",
            active=False, children=[label("Text", full(), "Come back tomorrow!", 50, "#FFFFFFCC")]),
    ])
    return obj("DailyBonus", full(), {"type": "DailyBonus", "fields": {
        "UIBonus": {"ref": "#dailyBonus"}, "itemBonus": {"prefab": "prefabs/item_bonus_row.json"},
        "content": {"ref": "#bonusContent"}, "txtCoin": {"ref": "#bonusCoins"},
        "imgLockSelected": {"ref": "#imgLock"}, "imgReward": {"ref": "#imgReward"}}}, children=[
        obj("UIBonus", full(), children=[
            obj("Dim", full(), image("#000000AA", raycast=True), {"type": "OnPointerClickCloseDialog"}),
            window,
        ], id="dailyBonus", active=False)])


# ---------- scenes ----------

def boot_scene():
    ui = canvas("Canvas", [{"type": "Loading", "fields": {
        "canvas_AD": {"ref": "Canvas"}, "txtPersentLoad_AD": {"ref": "#persent"},
        "imgLoad": {"ref": "#bootFill"}, "posRun": {"ref": "#bootRun"}}}], [
        sky_background(),
        label("Title", at(0.5, 0.62, 0, 0, 1000, 220), "SKYBEAT", 170, "#FFFFFF"),
        label("Tagline", at(0.5, 0.62, 0, -150, 1000, 80), "Run the rooftops to the beat", 50, "#FFD21A", bold=False),
        loading_bar("LoadBar", "bootFill", "bootRun", 470),
        label("TxtPersent", at(0.5, 0, 0, 370, 400, 90), "0%", 60, id="persent"),
        label("Hint", at(0.5, 0, 0, 200, 1000, 70), "Tap in time, swipe to steer", 42, "#FFFFFFAA", bold=False),
    ])
    return [
        {"prefab": "prefabs/sound_manager.json"},
        obj("AdController", {"type": "AdController"}),
        obj("MobileRewardVideoAd", {"type": "MobileRewardVideoAd"}),
        obj("CheckDevice", {"type": "CheckDevice"}),
        obj("ConfigListSong", {"type": "ConfigListSong", "fields": {"defaultValues": json.dumps(LIST_SONG)}},
            {"type": "TestRemoteOderMusic", "fields": {"defaultValues": json.dumps(ORDER)}}),
        *shop_ui.boot_objects(),
        ui,
        # Last: it moves itself to the kept scene while the scene is being woken.
        obj("DailyBonusConfig", {"type": "DailyBonusConfig", "fields": {"defaultValues": json.dumps(DAILY_REMOTE)}}),
    ]


def settings_dialog():
    def slider(name, y, id, change):
        return obj(name, at(0.5, 1, 60, y, 560, 70), {"type": "Slider", "fields": {
            "value": 1, "fillRect": {"ref": "#" + id + "Fill"}, "handleRect": {"ref": "#" + id + "Knob"}}},
            children=[
                obj("Track", rect((0, 0.3), (1, 0.7)), image("#FFFFFF33", PILL, raycast=True)),
                obj("FillArea", rect((0, 0.3), (1, 0.7)), children=[
                    obj("Fill", full(), image("#3FE0FF", PILL), id=id + "Fill")]),
                obj("HandleArea", rect((0, 0), (1, 1), (0, 0), (-70, 0)), children=[
                    obj("Knob", rect((0, 0), (0, 1), (0, 0), (70, 0)), image("#FFFFFF", CIRCLE, raycast=True),
                        id=id + "Knob")]),
            ], id=id)
    calib = obj("Calibration", at(0.5, 1, 0, -730, 900, 520),
                {"type": "AudioCalibration", "fields": {
                    "txtLatency": {"ref": "#latencyText"}, "txtStatus": {"ref": "#calibStatus"},
                    "btnTap": {"ref": "#btnTap"}}},
                children=[
                    obj("Panel", full(), image("#FFFFFF12", ROUND)),
                    label("Title", at(0.5, 1, 0, -60, 860, 70), "AUDIO SYNC", 46, "#FFD21A"),
                    button("BtnMinus", at(0.5, 1, -250, -170, 120, 110), "#5B4DB8", "-",
                           [("Canvas/DialogSetting/Window/Calibration", "latencyMinus")], size=70),
                    label("TxtLatency", at(0.5, 1, 0, -170, 340, 110), "0 ms", 64, id="latencyText"),
                    button("BtnPlus", at(0.5, 1, 250, -170, 120, 110), "#5B4DB8", "+",
                           [("Canvas/DialogSetting/Window/Calibration", "latencyPlus")], size=70),
                    button("BtnCalibrate", at(0.5, 1, 0, -310, 620, 110), "#1F9A56", "TAP TO CALIBRATE",
                           [("Canvas/DialogSetting/Window/Calibration", "startCalibration")], size=46),
                    label("TxtStatus", at(0.5, 1, 0, -420, 860, 70), "Tap along with 16 clicks", 38,
                          "#FFFFFFBB", bold=False, id="calibStatus"),
                    button("BtnTap", at(0.5, 1, 0, -310, 860, 200), "#FF5A7A", "TAP!",
                           [("Canvas/DialogSetting/Window/Calibration", "tapBeat")], size=80, id="btnTap",
                           press_effect=False),
                ])
    window = obj("Window", at(0.5, 0.5, 0, 0, 960, 1400), image("#2A2160", ROUND, raycast=True), children=[
        label("Title", at(0.5, 1, 0, -90, 900, 110), "SETTINGS", 80),
        label("MusicLabel", at(0.5, 1, -300, -250, 280, 80), "Music", 54, align=3),
        slider("SliderMusic", -250, "sldMusic", "changeMusic"),
        label("SoundLabel", at(0.5, 1, -300, -380, 280, 80), "Sound", 54, align=3),
        slider("SliderSound", -380, "sldSound", "changeSound"),
        calib,
        button("BtnQuit", at(0.5, 0, -210, 110, 380, 120), "#C0395A", "QUIT", [("Canvas", "GameQuit")], size=52),
        button("BtnClose", at(0.5, 0, 210, 110, 380, 120), "#1F9A56", "DONE",
               [("Canvas", "closeSetting")], size=52),
    ])
    return obj("DialogSetting", full(), children=[
        obj("Dim", full(), image("#000000AA", raycast=True), {"type": "OnPointerClickCloseDialog"}),
        window,
    ], id="dialogSetting", active=False)


def menu_scene():
    calls_play = [("Canvas", "btnCenterClick")]
    header = obj("Header", rect((0, 1), (1, 1), (0, 0), (0, 110), pivot=(0.5, 1)), children=[
        label("Title", full(), "SONGS", 52, "#FFD21A")])
    ui = canvas("Canvas", [
        {"type": "ListSongController", "fields": {
            "canvas_AD": {"ref": "Canvas"}, "txtShowNameSong_AD": {"ref": "#songName"},
            "txtDiamod_AD": {"ref": "#coins"}, "txtLoading": {"ref": "#loadText"},
            "panelLoadding_AD": {"ref": "#panelLoading"}, "panelRaycast": {"ref": "#raycast"},
            "imgLoad": {"ref": "#menuFill"}, "content_AD": {"ref": "#content"},
            "openMenu": {"ref": "Canvas"},
            "itemSong": {"prefab": "prefabs/item_song_row.json"},
            "itemPolicy": {"prefab": "prefabs/item_policy_row.json"},
            "itemMyMusic": {"prefab": "prefabs/item_my_music_row.json"},
            "privacyPolicyUrl": "https://skybeat.example.org/privacy",
            "dialogViewAdUnlockSong": {"ref": "#coinDialog"}, "btnVideoCoin": {"ref": "#btnVideoCoin"},
            "txtCoin": {"ref": "#coinReward"}}},
        {"type": "OpenMenu", "fields": {"menu": {"ref": "#menuSkin"}, "dailyBonus": {"ref": "#dailyBonus"}}},
        {"type": "Setting", "fields": {"sldMusic": {"ref": "#sldMusic"}, "sldSound": {"ref": "#sldSound"},
                                       "dialogSetting": {"ref": "#dialogSetting"}}},
        {"type": "QuitGame"},
    ], [
        sky_background(),
        obj("TopBar", rect((0, 1), (1, 1), (0, 0), (0, 200), pivot=(0.5, 1)), children=[
            obj("CoinPill", at(0, 0.5, 230, 0, 340, 110), image("#00000055", PILL), children=[
                obj("CoinIcon", at(0, 0.5, 60, 0, 76, 76), image("#FFC928", CIRCLE)),
                label("TxtCoin", at(0, 0.5, 225, 0, 200, 90), "0", 58, "#FFE27A", align=3, id="coins"),
            ]),
            button("BtnDailyBonus", at(1, 0.5, -260, 0, 130, 130), "#FF5A7A", "\u2605",
                   [("Canvas", "openDailyBonus")], size=72),
            button("BtnSetting", at(1, 0.5, -110, 0, 130, 130), "#FFFFFF33", "\u2699", [("Canvas", "openSetting")],
                   size=80),
        ]),
        obj("PanelMenu", full(), id="panelMenu", children=[
            shop_ui.shop_button(HELPERS),
            label("Logo", at(0.5, 1, 0, -330, 1000, 170), "SKYBEAT", 140),
            label("NowLabel", at(0.5, 1, 0, -470, 900, 70), "NOW PLAYING", 40, "#FFFFFFAA", bold=False),
            label("TxtSongName", at(0.5, 1, 0, -550, 1000, 100), "", 66, "#FFD21A", id="songName"),
            button("BtnPlay", at(0.5, 1, 0, -760, 620, 200), "#1F9A56", "PLAY", calls_play, size=100, sprite=PILL),
            obj("SongList", rect((0, 0), (1, 0.5), (0, 20), (-80, -80)),
                image("#00000040", ROUND), children=[
                    obj("Viewport", full(), image("#00000001", raycast=True), {"type": "RectMask2D"},
                        {"type": "ScrollRect", "fields": {"content": {"ref": "#content"},
                                                          "viewport": {"ref": "#viewport"},
                                                          "horizontal": False, "vertical": True}},
                        id="viewport", children=[
                        obj("Content", rect((0, 1), (1, 1), (0, 0), (0, 110), pivot=(0.5, 1)),
                            children=[header], id="content")])]),
        ]),
        obj("PanelRaycast", full(), image("#00000001", raycast=True), id="raycast", active=False),
        obj("PanelLoading", full(), image("#120E30F0", raycast=True), children=[
            label("Text", at(0.5, 0.5, 0, 80, 900, 120), "Loading...", 80),
            loading_bar("LoadBar", "menuFill", "menuRun", 0, 820) | {"components": [
                at(0.5, 0.5, 0, -60, 820, 44), image("#FFFFFF2A", PILL)]},
            label("TxtLoading", at(0.5, 0.5, 0, -170, 400, 90), "0%", 60, id="loadText"),
        ], id="panelLoading", active=False),
        shop_ui.shop(HELPERS),
        coin_dialog(),
        daily_bonus_dialog(),
        settings_dialog(),
        obj("Popups", full(), {"type": "ControlDownloadMusic", "fields": {
            "panelLoad": {"prefab": "prefabs/panel_download.json"},
            "panelError": {"prefab": "prefabs/panel_error.json"}}}),
    ])
    return [ui, shop_ui.stand()]


def coin_dialog():
    # The offer when a song costs more coins than the player has: a video pays coins.
    return obj("DialogViewAdUnlockSong", full(), children=[
        obj("Dim", full(), image("#000000AA", raycast=True), {"type": "OnPointerClickCloseDialog"}),
        obj("Window", at(0.5, 0.5, 0, 0, 900, 700), image("#2A2160", ROUND, raycast=True), children=[
            label("Title", at(0.5, 1, 0, -100, 860, 100), "NOT ENOUGH COINS", 62),
            label("Sub", at(0.5, 1, 0, -220, 860, 80), "Watch a video to get", 44, "#FFFFFFBB", bold=False),
            button("BtnVideoCoin", at(0.5, 0, 0, 260, 560, 150), "#FF5A7A", "", [], sprite=PILL,
                   id="btnVideoCoin", children=[
                       obj("Coin", at(0.5, 0.5, -150, 0, 70, 70), image("#FFC928", CIRCLE)),
                       label("TxtCoin", at(0.5, 0.5, 40, 0, 300, 100), "+100", 70, id="coinReward")]),
            button("BtnClose", at(0.5, 0, 0, 90, 300, 100), "#FFFFFF22", "Later",
                   [("Canvas", "closeCoinDialog")], size=42, sprite=PILL),
        ]),
    ], id="coinDialog", active=False)


def thankyou_scene():
    return [canvas("Canvas", [{"type": "ThankyouController"}], [
        sky_background(),
        label("Title", at(0.5, 0.58, 0, 0, 1000, 160), "THANK YOU", 130),
        label("Sub", at(0.5, 0.58, 0, -150, 1000, 80), "for playing Skybeat", 56, "#FFD21A", bold=False),
        label("Bye", at(0.5, 0.58, 0, -260, 1000, 70), "See you on the rooftops", 44, "#FFFFFFAA", bold=False),
    ])]


if __name__ == "__main__":
    write_assets()
    with open(os.path.join(A, "prefabs/sound_manager.json"), "w") as f:
        json.dump({"objects": [sound_manager_prefab()]}, f, indent=1)
        f.write("\n")
    write("prefabs/item_song_row.json", [song_row()])
    write("prefabs/item_policy_row.json", [policy_row()])
    write("prefabs/item_my_music_row.json", [my_music_row()])
    write("prefabs/panel_download.json", [download_panel()])
    write("prefabs/panel_error.json", [error_panel()])
    write("prefabs/item_bonus_row.json", [bonus_row()])
    with open(os.path.join(A, "data/daily_bonus.json"), "w") as f:
        json.dump({"dailyBonus": DAILY_BONUS}, f, indent=1)
        f.write("\n")
    write("scenes/boot.json", boot_scene())
    write("scenes/menu.json", menu_scene())
    write("scenes/thankyou.json", thankyou_scene())
