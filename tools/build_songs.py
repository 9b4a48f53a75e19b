#!/usr/bin/env python3
"""Builds the built-in song catalog from tools/songs.json.

For every song: compose the MIDI (tools/compose.py), render the music with
fluidsynth and the General MIDI soundfont, encode it to MP3 with lame into
assets/audio/, encrypt the beat chart into assets/data/<Name_Bin>.bin with
`skybeat-content encrypt`, read the beat string back with
`skybeat-content beats` and write assets/songs/catalog.json.

  tools/build_songs.py                 everything
  tools/build_songs.py --no-audio      content files and catalog only (no renderer needed)
  tools/build_songs.py --only pixel_drift
  tools/build_songs.py --check         rebuild content and catalog in a scratch folder and
                                       compare them with the committed files

Intermediate files (MIDI, WAV) go to build/songs/.
"""

import argparse
import array
import json
import os
import shutil
import subprocess
import sys
import tempfile
import wave

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
import compose  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SAMPLE_RATE = 44100
MP3_KBPS = 96            # mono; the whole catalog stays far below its 25 MB budget
CATALOG_BUDGET = 25 * 1024 * 1024
PEAK_TARGET = 0.89       # about -1 dBFS
FADE_S = 0.4
TYPE_SONG = ("Default", "Ad", "Currency_Soft", "Currency_Hard", "Progression", "Gift")
# Field order of the game's song record.
SONG_FIELDS = ("Id_Song", "Name_Song", "typeSong", "Currency", "Enable_Time", "Time_Start",
               "Time_End", "Time_Beat", "Time_Beat_Full", "Name_Bin", "Audio_Song", "link")


class BuildError(RuntimeError):
    pass


def run(cmd, **kw):
    try:
        res = subprocess.run(cmd, check=False, capture_output=True, text=True, **kw)
    except FileNotFoundError as e:
        raise BuildError(f"cannot run {cmd[0]}: {e}") from e
    if res.returncode != 0:
        raise BuildError(f"{' '.join(cmd)} failed ({res.returncode}): {res.stderr.strip()[:400]}")
    return res.stdout


def load_song_list(path):
    with open(path, encoding="utf-8") as f:
        songs = json.load(f)["songs"]
    names = set()
    for i, s in enumerate(songs):
        for key in ("Name_Song", "Name_Bin", "seed", "style", "typeSong", "Currency"):
            if key not in s:
                raise BuildError(f"song {i}: missing '{key}'")
        if s["typeSong"] not in TYPE_SONG:
            raise BuildError(f"song {i}: unknown typeSong '{s['typeSong']}'")
        if not s["Name_Bin"].replace("_", "").isalnum() or s["Name_Bin"] in names:
            raise BuildError(f"song {i}: Name_Bin '{s['Name_Bin']}' must be unique and [a-z0-9_]")
        names.add(s["Name_Bin"])
    return songs


# -- audio -------------------------------------------------------------------

def render_audio(midi_path, wav_path, length_s):
    run(["fluidsynth", "-ni", "-q", "-g", "0.2", "-r", str(SAMPLE_RATE), "-T", "wav", "-O", "s16",
         "-F", wav_path, SOUNDFONT, midi_path])
    with wave.open(wav_path, "rb") as w:
        channels, rate = w.getnchannels(), w.getframerate()
        frames = array.array("h", w.readframes(w.getnframes()))
    if rate != SAMPLE_RATE or w.getsampwidth() != 2:
        raise BuildError(f"{wav_path}: unexpected format")
    # fluidsynth keeps rendering silence after the last event: cut at the song's end with a short fade
    keep = min(len(frames) // channels, int(length_s * rate))
    del frames[keep * channels:]
    fade = int(FADE_S * rate)
    for i in range(max(0, keep - fade), keep):
        g = (keep - i) / fade
        for c in range(channels):
            frames[i * channels + c] = int(frames[i * channels + c] * g)
    peak = max(max(frames), -min(frames), 1)
    if peak < 300:
        raise BuildError(f"{wav_path}: the render is silent")
    with wave.open(wav_path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())
    return peak / 32768.0


def encode_mp3(wav_path, mp3_path, peak, title):
    scale = PEAK_TARGET / peak
    run(["lame", "--quiet", "-m", "m", "-b", str(MP3_KBPS), "--cbr", "--resample", "44.1",
         "--scale", f"{scale:.4f}", "--tt", title, "--ta", "Skybeat", "--tl", "Skybeat built-in songs",
         "--noreplaygain", wav_path, mp3_path])


# -- content -----------------------------------------------------------------

def find_tool(explicit):
    for cand in (explicit, os.environ.get("SKYBEAT_CONTENT"),
                 os.path.join(ROOT, "build", "release", "skybeat-content")):
        if cand and os.path.isfile(cand) and os.access(cand, os.X_OK):
            return cand
    raise BuildError("skybeat-content not found: build it with "
                     "`cmake --preset release && cmake --build --preset release --target skybeat-content` "
                     "or pass --tool")


def make_content(tool, chart_path, bin_path, data_dir):
    run([tool, "--data-dir", data_dir, "encrypt", chart_path, bin_path])
    return run([tool, "--data-dir", data_dir, "beats", bin_path]).strip()


def check_beats(name, beat_string, expected):
    fields = beat_string.split("#")
    try:
        got = [float(f) for f in fields]
    except ValueError as e:
        raise BuildError(f"{name}: beat string does not parse: {e}") from e
    if len(got) != len(expected) or any(abs(a - b) > 1e-3 for a, b in zip(got, expected)):
        raise BuildError(f"{name}: the content tool's beats differ from the composed beat line "
                         f"({len(got)} vs {len(expected)} beats)")


# -- catalog -----------------------------------------------------------------

def song_record(index, spec, comp, beat_string):
    section = comp.time_end > 0
    rec = {
        "Id_Song": index,
        "Name_Song": spec["Name_Song"],
        "typeSong": spec["typeSong"],
        "Currency": int(spec["Currency"]),
        "Enable_Time": 1 if section else 0,
        "Time_Start": comp.time_start if section else 0,
        "Time_End": comp.time_end if section else 0,
        "Time_Beat": beat_string,
        "Time_Beat_Full": beat_string,
        "Name_Bin": spec["Name_Bin"],
        "Audio_Song": f"audio/{spec['Name_Bin']}.mp3",
        "link": "",
    }
    assert tuple(rec) == SONG_FIELDS
    return rec


def write_catalog(path, records):
    text = json.dumps({"songs": records}, indent=2, ensure_ascii=False) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def build(args):
    songs = load_song_list(args.songs)
    assets = args.assets
    data_dir = os.path.join(ROOT, "assets")  # the assets folder; its data/ holds the content settings
    catalog_path = os.path.join(assets, "songs", "catalog.json")
    work = args.work
    os.makedirs(work, exist_ok=True)
    tool = find_tool(args.tool)
    unknown = set(args.only or ()) - {s["Name_Bin"] for s in songs}
    if unknown:
        raise BuildError("--only: no such song: " + ", ".join(sorted(unknown)))

    old = {}
    if os.path.isfile(catalog_path):
        with open(catalog_path, encoding="utf-8") as f:
            old = {r["Name_Bin"]: r for r in json.load(f)["songs"]}

    # Everything is made in a staging folder and moved into assets/ only when every song
    # built, so a failure half-way leaves the committed catalog as it was.
    stage = tempfile.mkdtemp(prefix="stage-", dir=work)
    try:
        records, outputs = [], []
        for index, spec in enumerate(songs):
            name = spec["Name_Bin"]
            if args.only and name not in args.only:
                if name not in old:
                    raise BuildError(f"{name}: not built yet; run without --only first")
                records.append(dict(old[name], Id_Song=index))
                continue
            comp = compose.compose(spec["seed"], spec["style"], spec["Name_Song"], spec.get("section", False))
            paths = compose.write_files(comp, os.path.join(work, name))
            staged_bin = os.path.join(stage, name + ".bin")
            beat_string = make_content(tool, paths["chart"], staged_bin, data_dir)
            check_beats(name, beat_string, comp.beat_times())
            outputs.append((staged_bin, os.path.join(assets, "data", name + ".bin")))
            if not args.no_audio:
                wav = os.path.join(work, name + ".wav")
                peak = render_audio(paths["audio"], wav, comp.length_s)
                staged_mp3 = os.path.join(stage, name + ".mp3")
                encode_mp3(wav, staged_mp3, peak, spec["Name_Song"])
                outputs.append((staged_mp3, os.path.join(assets, "audio", name + ".mp3")))
            records.append(song_record(index, spec, comp, beat_string))
            print(f"{index:2} {name:20} {comp.style:28} {comp.length_s:6.1f}s  "
                  + compose.gap_report(comp.beat_times()), flush=True)

        staged_catalog = os.path.join(stage, "catalog.json")
        write_catalog(staged_catalog, records)
        outputs.append((staged_catalog, catalog_path))

        def final_size(path):
            staged = next((src for src, dst in outputs if dst == path), path)
            return os.path.getsize(staged) if os.path.isfile(staged) else 0
        total = sum(final_size(os.path.join(assets, "data", r["Name_Bin"] + ".bin"))
                    + final_size(os.path.join(assets, r["Audio_Song"])) for r in records)
        print(f"catalog: {len(records)} songs, audio + content {total / 1e6:.2f} MB")
        if total > CATALOG_BUDGET:
            raise BuildError(f"catalog is {total} bytes, over the {CATALOG_BUDGET} byte budget")
        for r in records if not getattr(args, "scratch", False) else ():
            if not final_size(os.path.join(assets, r["Audio_Song"])):
                print(f"build_songs: warning: {r['Audio_Song']} does not exist yet", file=sys.stderr)

        for src, dst in outputs:
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.move(src, dst)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def check(args):
    """Rebuilds content files and catalog in a scratch folder; they must equal the committed ones."""
    with tempfile.TemporaryDirectory() as tmp:
        scratch = argparse.Namespace(**vars(args))
        scratch.assets, scratch.work, scratch.no_audio, scratch.only = tmp, os.path.join(tmp, "work"), True, None
        scratch.scratch = True
        build(scratch)
        bad = []
        songs = load_song_list(args.songs)
        for s in songs:
            rel = os.path.join("data", s["Name_Bin"] + ".bin")
            with open(os.path.join(tmp, rel), "rb") as a, open(os.path.join(args.assets, rel), "rb") as b:
                if a.read() != b.read():
                    bad.append(rel)
            if not os.path.isfile(os.path.join(args.assets, "audio", s["Name_Bin"] + ".mp3")):
                bad.append(f"audio/{s['Name_Bin']}.mp3 (missing)")
        with open(os.path.join(tmp, "songs", "catalog.json")) as a, \
                open(os.path.join(args.assets, "songs", "catalog.json")) as b:
            if a.read() != b.read():
                bad.append("songs/catalog.json")
        if bad:
            raise BuildError("out of date: " + ", ".join(bad))
        print("check: content files and catalog are up to date")


def main(argv=None):
    ap = argparse.ArgumentParser(description="Build the built-in song catalog.")
    ap.add_argument("--songs", default=os.path.join(TOOLS, "songs.json"))
    ap.add_argument("--assets", default=os.path.join(ROOT, "assets"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "songs"))
    ap.add_argument("--tool", help="path of skybeat-content (default build/release/skybeat-content)")
    ap.add_argument("--no-audio", action="store_true", help="skip rendering and encoding")
    ap.add_argument("--only", nargs="+", metavar="NAME_BIN", help="rebuild only these songs")
    ap.add_argument("--check", action="store_true", help="verify the committed content and catalog")
    args = ap.parse_args(argv)
    for exe in ([] if args.no_audio or args.check else ["fluidsynth", "lame"]):
        if shutil.which(exe) is None:
            print(f"build_songs: {exe} is not installed (apt-get install fluidsynth fluid-soundfont-gm lame)",
                  file=sys.stderr)
            return 2
    try:
        check(args) if args.check else build(args)
    except (BuildError, compose.StyleError, OSError, ValueError, KeyError) as e:
        print(f"build_songs: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
