#!/usr/bin/env python3
"""Skybeat song composer: writes an original MIDI song from a seed and a style.

A style is a short description such as "synthwave 112bpm Am 98s": a genre, a
tempo, a key (a trailing "m" is minor) and a target length. The same seed and
style always give the same bytes.

Every song gets drums (channel 9), bass, chords, a lead and, for some genres,
an arpeggio, plus a beat line: one short note in the Easy band (keys 72-76)
on each beat where a platform should land. The beat line is picked from the
onsets the listener hears (kick, snare, lead and chord hits), thinned per
section so that choruses are busy, verses breathe and breakdowns leave long
runs, and no two beats are closer than MIN_GAP_S.

Three files come out of one song:
  <name>.mid        everything (the beat line muted: velocity 1, volume 0)
  <name>.audio.mid  the music without the beat line, for rendering
  <name>.chart.mid  tempo map plus beat line only, for the content file. The
                    content reader counts every key outside the other
                    difficulty bands as Easy, so music notes must stay out of it.
"""

import argparse
import math
import os
import random
import re
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smf  # noqa: E402

PPQ = smf.PPQ
STEP = PPQ // 4          # one sixteenth
BAR = 16 * STEP          # 4/4 only
MIN_GAP_S = 0.37         # shortest gap between two beats of the beat line
FIRST_BEAT_S = 2.0       # the runner needs a run-up before the first landing
BEAT_LINE_KEYS = range(72, 77)

DRUM_CH, BASS_CH, CHORD_CH, LEAD_CH, ARP_CH, BEAT_CH = 9, 0, 1, 2, 3, 15
KICK, SNARE, CLAP, HAT, OPEN_HAT, CRASH, RIDE, TOM_LO, TOM_MID, TOM_HI, SIDE = (
    36, 38, 39, 42, 46, 49, 51, 45, 47, 50, 37)

NOTE_NAMES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5,
              "F#": 6, "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
MAJOR = (0, 2, 4, 5, 7, 9, 11)
MINOR = (0, 2, 3, 5, 7, 8, 10)


@dataclass
class Genre:
    # Drum rows are 16 sixteenth steps: 'x' hit, 'o' soft hit, 'g' ghost, '.' rest.
    drums: dict
    verse_drums: dict
    swing: float                 # delay of odd sixteenths, in sixteenths
    bass: str                    # 'r' root, 'o' octave, 'f' fifth, 'p' passing, '-' hold
    chords: str                  # 'x' hit, '-' hold, '.' rest
    programs: dict               # bass, chords, lead, arp (None = no arpeggio)
    lead_density: float          # 0..1, chance of a note on a free step of a chorus
    lead_octave: int             # MIDI octave base of the lead (60 = C4)
    sevenths: bool = False
    chord_len_cap: int = 0       # steps; 0 = as written
    bass_octave: int = 36
    progressions_minor: tuple = ((0, 5, 2, 6), (0, 3, 4, 0), (0, 6, 5, 6), (0, 5, 3, 4), (5, 6, 0, 0))
    progressions_major: tuple = ((0, 4, 5, 3), (0, 5, 3, 4), (3, 4, 0, 5), (0, 3, 0, 4), (5, 3, 0, 4))


GENRES = {
    "synthwave": Genre(
        drums={KICK: "x...x...x...x...", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x.",
               OPEN_HAT: "..............o."},
        verse_drums={KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.o.x.o.x.o.x.o."},
        swing=0.0, bass="r-r-r-r-r-r-r-o-", chords="x---------------",
        programs={"bass": 39, "chords": 89, "lead": 81, "arp": 80},
        lead_density=0.55, lead_octave=72),
    "house": Genre(
        drums={KICK: "x...x...x...x...", CLAP: "....x.......x...", HAT: "xoxoxoxoxoxoxoxo",
               OPEN_HAT: "..x...x...x...x."},
        verse_drums={KICK: "x...x...x...x...", CLAP: "....x.......x...", HAT: "..x...x...x...x."},
        swing=0.1, bass="..r...r...o...r.", chords="..x-..x-..x-..x-",
        programs={"bass": 38, "chords": 4, "lead": 80, "arp": None},
        lead_density=0.45, lead_octave=72, sevenths=True),
    "pop": Genre(
        drums={KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x.",
               OPEN_HAT: "..............x."},
        verse_drums={KICK: "x.......x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        swing=0.0, bass="r--.r-r.r--.r-p-", chords="x---x---x---x-x-",
        programs={"bass": 33, "chords": 0, "lead": 73, "arp": None},
        lead_density=0.5, lead_octave=72),
    "funk": Genre(
        drums={KICK: "x..x..x...x..x..", SNARE: "....x..g.g..x..g", HAT: "xoxoxoxoxoxoxoxo",
               OPEN_HAT: "......o........."},
        verse_drums={KICK: "x..x......x..x..", SNARE: "....x..g....x...", HAT: "xoxoxoxoxoxoxoxo"},
        swing=0.2, bass="r..r..o.r.r..fo.", chords=".x.x..x..x.x..x.",
        programs={"bass": 36, "chords": 27, "lead": 61, "arp": None},
        lead_density=0.5, lead_octave=60, sevenths=True, chord_len_cap=1),
    "lofi": Genre(
        drums={KICK: "x......x..x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        verse_drums={KICK: "x.........x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        swing=0.3, bass="r-----f-r---p---", chords="x-----x---------",
        programs={"bass": 32, "chords": 4, "lead": 11, "arp": None},
        lead_density=0.35, lead_octave=72, sevenths=True,
        progressions_minor=((0, 3, 6, 2), (0, 5, 3, 4), (3, 4, 0, 0), (0, 6, 5, 4)),
        progressions_major=((1, 4, 0, 5), (0, 5, 1, 4), (3, 2, 1, 0))),
    "trance": Genre(
        drums={KICK: "x...x...x...x...", CLAP: "....x.......x...", HAT: "..x...x...x...x.",
               OPEN_HAT: "..x...x...x...x."},
        verse_drums={KICK: "x...x...x...x...", HAT: "..x...x...x...x."},
        swing=0.0, bass=".rrr.rrr.rrr.rrr", chords="x---------------",
        programs={"bass": 38, "chords": 50, "lead": 81, "arp": 81},
        lead_density=0.6, lead_octave=72),
    "rock": Genre(
        drums={KICK: "x.x.....x.x.....", SNARE: "....x.......x...", RIDE: "x.x.x.x.x.x.x.x."},
        verse_drums={KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        swing=0.0, bass="r-r-r-r-r-r-r-r-", chords="x-x-x-x-x-x-x-x-",
        programs={"bass": 34, "chords": 30, "lead": 29, "arp": None},
        lead_density=0.5, lead_octave=60, chord_len_cap=2,
        progressions_major=((0, 4, 5, 3), (0, 3, 4, 4), (0, 6, 3, 0), (5, 3, 0, 4))),
    "electro": Genre(
        drums={KICK: "x.....x...x.....", CLAP: "....x.......x...", HAT: "x.xxx.xxx.xxx.xx",
               OPEN_HAT: ".......o........"},
        verse_drums={KICK: "x.....x...x.....", CLAP: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        swing=0.05, bass="r..o..r..r.o.r..", chords="x..x..x...x.....",
        programs={"bass": 38, "chords": 90, "lead": 84, "arp": 87},
        lead_density=0.5, lead_octave=72, chord_len_cap=2),
    "chiptune": Genre(
        drums={KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        verse_drums={KICK: "x.......x.......", SNARE: "....x.......x...", HAT: "x...x...x...x..."},
        swing=0.0, bass="r-o-r-o-r-o-r-o-", chords="x---------------",
        programs={"bass": 80, "chords": 80, "lead": 80, "arp": 81},
        lead_density=0.6, lead_octave=72, bass_octave=36),
    "breakbeat": Genre(
        drums={KICK: "x.x.......xx....", SNARE: "....x..x.x..x..x", HAT: "x.x.x.x.x.x.x.x.",
               OPEN_HAT: "..............o."},
        verse_drums={KICK: "x.........x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
        swing=0.05, bass="r-.r..r-..r.r...", chords="x---------------",
        programs={"bass": 39, "chords": 95, "lead": 82, "arp": None},
        lead_density=0.5, lead_octave=72),
}

# Per section: the beat line's shortest, preferred and longest gap in seconds
# (the shortest never below MIN_GAP_S), and which parts play.
SECTIONS = {
    "intro":     dict(gaps=(0.80, 1.20, 2.60), lead=False, arp=False, energy=1),
    "verse":     dict(gaps=(0.45, 0.80, 1.80), lead=True, arp=False, energy=2),
    "build":     dict(gaps=(0.40, 0.55, 1.00), lead=False, arp=True, energy=2),
    "chorus":    dict(gaps=(0.37, 0.55, 1.30), lead=True, arp=True, energy=3),
    "breakdown": dict(gaps=(1.00, 2.00, 4.00), lead=False, arp=False, energy=0),
    "outro":     dict(gaps=(0.80, 1.20, 2.60), lead=False, arp=False, energy=1),
    "end":       dict(gaps=(2.00, 2.00, 4.00), lead=False, arp=False, energy=1),
}

# How much a listener feels each kind of onset; the beat line prefers strong ones.
ONSET_WEIGHT = {"crash": 4.0, "snare": 2.5, "kick": 2.0, "lead": 2.0, "chord": 1.0}
ONSET_KEY = {"kick": 72, "snare": 73, "lead": 74, "chord": 75, "crash": 76}


class StyleError(ValueError):
    pass


def parse_style(text):
    genre = bpm = key = length = None
    for token in text.split():
        low = token.lower()
        if low in GENRES:
            genre = low
        elif m := re.fullmatch(r"(\d+)bpm", low):
            bpm = int(m.group(1))
        elif m := re.fullmatch(r"(\d+)s", low):
            length = int(m.group(1))
        elif m := re.fullmatch(r"([A-G](?:#|b)?)(m?)", token):
            key = (NOTE_NAMES[m.group(1)], m.group(2) == "m")
        else:
            raise StyleError(f"unknown style word '{token}' in '{text}'")
    if genre is None or bpm is None or key is None or length is None:
        raise StyleError(f"style '{text}' needs a genre, a tempo, a key and a length")
    if not 60 <= bpm <= 200:
        raise StyleError(f"tempo {bpm} out of range")
    if not 30 <= length <= 300:
        raise StyleError(f"length {length}s out of range")
    return genre, bpm, key, length


@dataclass
class Section:
    kind: str
    start_bar: int
    bars: int


@dataclass
class Composition:
    title: str
    style: str
    bpm: int
    mpqn: int
    sections: list
    music: list            # smf.Track per part, conductor first
    beat_track: smf.Track
    beats: list            # ticks of the beat line
    end_tick: int
    time_start: int = 0    # section play, whole seconds (0/0 = whole clip)
    time_end: int = 0

    def seconds(self, tick):
        return tick * self.mpqn / 1e6 / PPQ

    @property
    def length_s(self):
        return self.seconds(self.end_tick)

    def beat_times(self):
        return [self.seconds(t) for t in self.beats]


def plan_sections(total_bars):
    intro = 4 if total_bars < 44 else 8
    outro = 4
    middle = total_bars - intro - outro
    n = middle // 8
    if n < 2:
        raise StyleError("song too short for a verse and a chorus")
    middle -= 8 * n
    # alternate verses and choruses so that the last block is a chorus
    kinds = ["chorus" if (n - 1 - i) % 2 == 0 else "verse" for i in range(n)]
    if n >= 5:
        verses = [i for i, k in enumerate(kinds) if k == "verse" and 0 < i < n - 1]
        kinds[min(verses, key=lambda i: abs(i - 0.6 * n))] = "breakdown"
    blocks = [[k, 8] for k in kinds]
    if middle >= 4:
        blocks.insert(len(blocks) - 1, ["build", 4])
        middle -= 4
    outro += middle
    out, bar = [Section("intro", 0, intro)], intro
    for kind, bars in blocks:
        out.append(Section(kind, bar, bars))
        bar += bars
    out.append(Section("outro", bar, outro))
    out.append(Section("end", bar + outro, 1))
    return out


class Composer:
    def __init__(self, seed, style, title="", section_play=False):
        self.style = style
        self.title = title or style
        self.genre_name, self.bpm, (self.root, self.minor), self.length = parse_style(style)
        self.g = GENRES[self.genre_name]
        self.rng = random.Random(f"skybeat:{seed}:{style}")
        self.mpqn = round(60_000_000 / self.bpm)
        self.scale = MINOR if self.minor else MAJOR
        self.section_play = section_play
        self.onsets = {}   # tick -> list of onset kinds heard there

    # -- helpers ---------------------------------------------------------
    def seconds(self, tick):
        return tick * self.mpqn / 1e6 / PPQ

    def ticks(self, seconds):
        return seconds * 1e6 * PPQ / self.mpqn

    def step_tick(self, bar, step):
        swing = self.g.swing * STEP if step % 2 else 0
        return bar * BAR + step * STEP + int(round(swing))

    def heard(self, tick, kind):
        self.onsets.setdefault(tick, []).append(kind)

    def vel(self, base, spread=6):
        return max(1, min(127, base + self.rng.randint(-spread, spread)))

    def degree_pitch(self, degree, octave_base):
        """Pitch of a scale degree (may exceed 0..6) above octave_base's C."""
        octave, idx = divmod(degree, 7)
        tonic = self.root if self.root <= 6 else self.root - 12  # keep the tonic near octave_base
        return octave_base + 12 * octave + tonic + self.scale[idx]

    def chord_pcs(self, degree, sevenths):
        degs = [degree, degree + 2, degree + 4] + ([degree + 6] if sevenths else [])
        return [(self.root + self.scale[d % 7]) % 12 for d in degs]

    # -- arrangement -----------------------------------------------------
    def compose(self):
        bar_s = 240.0 / self.bpm
        total_bars = max(16, round((self.length - 1.5) / bar_s) - 1)
        self.sections = plan_sections(total_bars)
        progs = self.g.progressions_minor if self.minor else self.g.progressions_major
        picks = self.rng.sample(range(len(progs)), min(3, len(progs)))
        self.prog_for = {
            "intro": progs[picks[0]], "verse": progs[picks[0]], "outro": progs[picks[0]],
            "chorus": progs[picks[1 % len(picks)]], "build": progs[picks[-1]],
            "breakdown": progs[picks[-1]], "end": (0,),
        }
        self.motifs = {k: self.make_motif(k) for k in ("verse", "chorus")}

        conductor = smf.Track(self.title[:60])
        conductor.tempo(0, self.mpqn)
        conductor.time_signature(0, 4, 2)
        sharps = {0: 0, 7: 1, 2: 2, 9: 3, 4: 4, 11: 5, 6: 6, 5: -1, 10: -2, 3: -3, 8: -4, 1: -5}
        tonic = (self.root + (3 if self.minor else 0)) % 12  # relative major
        conductor.key_signature(0, sharps[tonic], self.minor)
        for s in self.sections:
            conductor.marker(s.start_bar * BAR, s.kind)

        drums = smf.Track("drums")
        bass = smf.Track("bass")
        chords = smf.Track("chords")
        lead = smf.Track("lead")
        arp = smf.Track("arpeggio") if self.g.programs["arp"] is not None else None
        self.setup(drums, DRUM_CH, None, volume=110, pan=64, reverb=30)
        self.setup(bass, BASS_CH, self.g.programs["bass"], volume=100, pan=64, reverb=10)
        self.setup(chords, CHORD_CH, self.g.programs["chords"], volume=78, pan=48, reverb=60)
        self.setup(lead, LEAD_CH, self.g.programs["lead"], volume=92, pan=76, reverb=50)
        if arp:
            self.setup(arp, ARP_CH, self.g.programs["arp"], volume=58, pan=88, reverb=55)

        prev_voicing = None
        for sec in self.sections:
            prog = self.prog_for[sec.kind]
            for b in range(sec.bars):
                bar = sec.start_bar + b
                degree = prog[b % len(prog)]
                next_degree = prog[(b + 1) % len(prog)]
                last_of_phrase = (b % 4 == 3)
                self.drum_bar(drums, sec, b, bar)
                self.bass_bar(bass, sec, bar, degree, next_degree)
                prev_voicing = self.chord_bar(chords, sec, bar, degree, prev_voicing)
                if SECTIONS[sec.kind]["lead"]:
                    self.lead_bar(lead, sec, b, bar, degree, last_of_phrase)
                if arp and SECTIONS[sec.kind]["arp"]:
                    self.arp_bar(arp, bar, degree)

        end = self.sections[-1]
        self.end_tick = (end.start_bar + end.bars) * BAR + int(self.ticks(1.5))
        self.music = [conductor, drums, bass, chords, lead] + ([arp] if arp else [])
        self.beats = self.pick_beats()
        self.beat_track = self.make_beat_track()
        return self.result()

    def setup(self, track, ch, program, volume, pan, reverb):
        if program is not None:
            track.program(0, ch, program)
        track.controller(0, ch, 7, volume)
        track.controller(0, ch, 10, pan)
        track.controller(0, ch, 91, reverb)
        track.controller(0, ch, 93, 20)

    # -- parts -----------------------------------------------------------
    def drum_bar(self, t, sec, b, bar):
        kind = sec.kind
        energy = SECTIONS[kind]["energy"]
        if kind == "end":
            self.hit(t, bar, 0, KICK, 115, "kick")
            self.hit(t, bar, 0, CRASH, 110, "crash")
            return
        if kind in ("chorus", "build"):
            rows = dict(self.g.drums)
        elif kind == "verse":
            rows = dict(self.g.verse_drums)
        elif kind == "breakdown":
            rows = {HAT: "..x...x...x...x."} if b >= sec.bars // 2 else {}
        else:  # intro / outro: kick on the beat and the hats only
            rows = {k: v for k, v in self.g.verse_drums.items() if k in (HAT, RIDE)}
            if not (kind == "intro" and b == 0):
                rows[KICK] = "x.......x......."
            if kind == "outro" and b >= sec.bars - 2:
                rows = {KICK: "x...............", HAT: "x...x...x...x..."}
        last_bar = b == sec.bars - 1
        fill = last_bar and energy >= 2 and sec.bars >= 4
        for note, row in rows.items():
            for step, ch in enumerate(row):
                if ch == "." or (fill and step >= 12 and note in (KICK, SNARE, CLAP)):
                    continue
                base = {"x": 108, "o": 78, "g": 38}[ch]
                if step == 0:
                    base += 8
                kind_name = "kick" if note == KICK else "snare" if note in (SNARE, CLAP) and ch == "x" else None
                self.hit(t, bar, step, note, base, kind_name)
        if b == 0 and energy >= 2:
            self.hit(t, bar, 0, CRASH, 100, "crash")
        if fill:
            toms = [SNARE, SNARE, TOM_HI, TOM_MID] if self.rng.random() < 0.5 else [TOM_HI, TOM_MID, TOM_LO, SNARE]
            for i, step in enumerate(range(12, 16)):
                self.hit(t, bar, step, toms[i], 90 + 5 * i, "snare" if step == 12 else None)
        if kind == "breakdown" and last_bar:
            for step in range(8, 16):  # snare roll into the next section
                self.hit(t, bar, step, SNARE, 50 + 8 * (step - 8), None)

    def hit(self, t, bar, step, note, velocity, kind):
        tick = self.step_tick(bar, step)
        t.note(tick, STEP // 2, DRUM_CH, note, self.vel(velocity))
        if kind:
            self.heard(tick, kind)

    def bass_bar(self, t, sec, bar, degree, next_degree):
        if sec.kind == "intro" and bar < sec.bars // 2:
            return
        pattern = "r---------------" if sec.kind in ("breakdown", "end") else self.g.bass
        root = self.g.bass_octave + (self.root + self.scale[degree % 7] - self.g.bass_octave) % 12
        fifth = root + 7
        nxt = self.g.bass_octave + (self.root + self.scale[next_degree % 7] - self.g.bass_octave) % 12
        # lead into the next chord by a semitone; on a repeated chord, the fifth
        passing = nxt - 1 if nxt != root else fifth
        starts = [(i, c) for i, c in enumerate(pattern) if c in "rofp"]
        for step, c in starts:
            length = 1
            while step + length < 16 and pattern[step + length] == "-":
                length += 1
            key = {"r": root, "o": root + 12, "f": fifth, "p": passing}[c]
            tick = self.step_tick(bar, step)
            dur = max(STEP // 2, length * STEP - STEP // 4)
            if sec.kind == "end":
                dur = BAR
            t.note(tick, dur, BASS_CH, key, self.vel(100 if step % 4 == 0 else 88))

    def chord_bar(self, t, sec, bar, degree, prev):
        pcs = self.chord_pcs(degree, self.g.sevenths)
        voicing = self.voice(pcs, prev)
        pattern = self.g.chords
        if sec.kind in ("breakdown", "intro", "end"):
            pattern = "x---------------"
        for step, c in enumerate(pattern):
            if c != "x":
                continue
            length = 1
            while step + length < 16 and pattern[step + length] == "-":
                length += 1
            if self.g.chord_len_cap and sec.kind not in ("breakdown", "intro", "end"):
                length = min(length, self.g.chord_len_cap)
            tick = self.step_tick(bar, step)
            dur = length * STEP - STEP // 8
            if sec.kind == "end":
                dur = BAR + int(self.ticks(1.0))
            for key in voicing:
                t.note(tick, dur, CHORD_CH, key, self.vel(72 if sec.kind != "breakdown" else 64, 4))
            self.heard(tick, "chord")
        return voicing

    def voice(self, pcs, prev):
        """The inversion of the chord closest to the previous voicing (around C4)."""
        options = set()
        for r in range(len(pcs)):
            order = pcs[r:] + pcs[:r]
            low = 52 + (order[0] - 52) % 12
            v = [low]
            for pc in order[1:]:
                n = v[-1] + 1
                while n % 12 != pc:
                    n += 1
                v.append(n)
            if v[-1] <= 76:
                options.add(tuple(v))
        options = sorted(options)
        if prev is None or len(prev) != len(options[0]):
            return min(options, key=lambda o: (abs(sum(o) / len(o) - 62), o))
        return min(options, key=lambda o: (sum(abs(a - b) for a, b in zip(o, prev)), o))

    def make_motif(self, kind):
        """A two-bar melody (step, length, scale degree) repeated through a section kind."""
        density = self.g.lead_density * (1.0 if kind == "chorus" else 0.6)
        steps, s = [], 0
        while s < 32:
            weight = 1.0 if s % 8 == 0 else 0.75 if s % 4 == 0 else 0.45 if s % 2 == 0 else 0.15
            if s == 0 or self.rng.random() < weight * density * 1.6:
                steps.append(s)
            s += 1
        if 30 in steps:
            steps.remove(30)
        if 31 in steps:
            steps.remove(31)
        motif, degree = [], self.rng.choice([0, 2, 4])
        for i, s in enumerate(steps):
            nxt = steps[i + 1] if i + 1 < len(steps) else 32
            length = min(nxt - s, 8)
            if self.rng.random() < 0.25 and length > 2:
                length -= 1  # a little air between phrases
            degree += self.rng.choice([-2, -1, -1, 0, 1, 1, 2, 3]) if i else 0
            degree = max(-2, min(9, degree))
            motif.append((s, length, degree))
        return motif

    def lead_bar(self, t, sec, b, bar, chord_degree, last_of_phrase):
        motif = self.motifs["chorus" if sec.kind == "chorus" else "verse"]
        half = (b % 2) * 16
        chord_tones = {chord_degree % 7, (chord_degree + 2) % 7, (chord_degree + 4) % 7}
        for step, length, degree in motif:
            if not half <= step < half + 16:
                continue
            s = step - half
            if last_of_phrase and s >= 8:
                continue  # breathe at the end of each four-bar phrase
            d = degree
            if s % 4 == 0 and d % 7 not in chord_tones:
                # strong steps land on a chord tone
                d = min((d + k for k in (-1, 1, -2, 2)), key=lambda x: (x % 7 not in chord_tones, abs(x - degree)))
            if b >= 4 and sec.kind == "chorus" and s == 0:
                d += 7 if self.rng.random() < 0.15 else 0
            key = self.degree_pitch(d, self.g.lead_octave)
            while key > self.g.lead_octave + 19:
                key -= 12
            tick = self.step_tick(bar, s)
            dur = max(STEP // 2, min(length, 16 - s) * STEP - STEP // 6)
            t.note(tick, dur, LEAD_CH, key, self.vel(96 if s % 4 == 0 else 84))
            self.heard(tick, "lead")

    def arp_bar(self, t, bar, degree):
        pcs = self.chord_pcs(degree, False)
        keys = sorted(k if k < 84 else k - 12 for k in (72 + pc for pc in pcs))
        seq = keys + [keys[0] + 12] + keys[::-1][1:]
        for step in range(16):
            key = seq[step % len(seq)]
            t.note(self.step_tick(bar, step), STEP - STEP // 4, ARP_CH, key, self.vel(70 if step % 4 else 84, 4))

    # -- beat line -------------------------------------------------------
    def section_at(self, tick):
        bar = tick // BAR
        for s in self.sections:
            if s.start_bar <= bar < s.start_bar + s.bars:
                return s
        return self.sections[-1]

    def section_window(self):
        """Section play: from the end of the intro to the start of the outro."""
        first = self.sections[1]
        outro = next(s for s in self.sections if s.kind == "outro")
        return (math.floor(self.seconds(first.start_bar * BAR)),
                math.ceil(self.seconds(outro.start_bar * BAR)))

    def pick_beats(self):
        min_abs = math.ceil(self.ticks(MIN_GAP_S))
        end = self.sections[-1]
        final = end.start_bar * BAR
        first_tick = self.ticks(FIRST_BEAT_S)
        blocked = []  # (from, to) tick spans without beats
        # phrase rests in verses: the last bar of some four-bar phrases stays empty
        for s in self.sections:
            if s.kind == "verse":
                for p in range(0, s.bars, 4):
                    if self.rng.random() < 0.35:
                        bar = s.start_bar + p + 3
                        blocked.append((bar * BAR + 1, (bar + 1) * BAR - 1))
        if self.section_play:
            ts, te = self.section_window()
            self.time_start, self.time_end = ts, te
            # the section's music starts at ts: give the runner the same run-up
            blocked.append((self.ticks(ts - 0.5), self.ticks(ts + FIRST_BEAT_S)))
        cands = sorted((tick, kinds) for tick, kinds in self.onsets.items()
                       if first_tick <= tick < final
                       and not any(a <= tick <= b for a, b in blocked))

        def score(tick, kinds):
            kind = self.section_at(tick).kind
            # choruses follow the melody, the rest follows the groove
            weights = dict(ONSET_WEIGHT, lead=3.0, kick=1.5) if kind == "chorus" else ONSET_WEIGHT
            sc = max(weights[k] for k in kinds) + 0.3 * (len(set(kinds)) - 1)
            rel = tick % BAR
            if rel == 0:
                sc += 1.0
            elif rel % PPQ == 0 and kind != "chorus":
                sc += 0.5
            return sc

        beats = [cands[0][0]]
        while True:
            last = beats[-1]
            lo_s, pref_s, hi_s = SECTIONS[self.section_at(last).kind]["gaps"]
            lo = max(math.ceil(self.ticks(lo_s)), min_abs)
            hi = max(int(self.ticks(hi_s)), lo)
            later = [c for c in cands if c[0] >= last + lo]
            if not later:
                break
            window = [c for c in later if c[0] <= last + hi] or later[:1]
            best = max(window, key=lambda c: score(*c)
                       - 2.5 * abs(math.log(self.seconds(c[0] - last) / pref_s))
                       + self.rng.uniform(0.0, 1.5))
            beats.append(best[0])
        # the final chord is always a landing
        if final - beats[-1] < min_abs:
            beats.pop()
        beats.append(final)
        return beats

    def make_beat_track(self):
        t = smf.Track("beat line")
        # belt and braces: if the full file is ever played, the beat line is silent
        t.program(0, BEAT_CH, 115)
        t.controller(0, BEAT_CH, 7, 0)
        for tick in self.beats:
            kinds = self.onsets.get(tick, ["chord"])
            key = max(ONSET_KEY[k] for k in kinds)
            assert key in BEAT_LINE_KEYS
            t.note(tick, STEP // 2, BEAT_CH, key, 1)
        return t

    def result(self):
        c = Composition(self.title, self.style, self.bpm, self.mpqn, self.sections, self.music,
                        self.beat_track, self.beats, self.end_tick)
        if self.section_play:
            c.time_start, c.time_end = self.time_start, self.time_end
        return c


def compose(seed, style, title="", section_play=False):
    return Composer(seed, style, title, section_play).compose()


def write_files(comp, stem):
    """Writes <stem>.mid, <stem>.audio.mid and <stem>.chart.mid; returns their paths."""
    conductor = comp.music[0]
    paths = {"full": stem + ".mid", "audio": stem + ".audio.mid", "chart": stem + ".chart.mid"}
    smf.write(paths["full"], comp.music + [comp.beat_track], comp.end_tick)
    smf.write(paths["audio"], comp.music, comp.end_tick)
    smf.write(paths["chart"], [conductor, comp.beat_track], comp.end_tick)
    return paths


def gap_report(times):
    gaps = [b - a for a, b in zip(times, times[1:])]
    if not gaps:
        return "no gaps"
    return (f"{len(times)} beats, first {times[0]:.2f}s, last {times[-1]:.2f}s, "
            f"gaps min {min(gaps):.3f}s median {sorted(gaps)[len(gaps) // 2]:.3f}s max {max(gaps):.3f}s")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--style", required=True, help='e.g. "synthwave 112bpm Am 98s"')
    ap.add_argument("--title", default="")
    ap.add_argument("--section", action="store_true", help="mark a play section (intro and outro cut)")
    ap.add_argument("--out", required=True, help="output stem: writes STEM.mid, STEM.audio.mid, STEM.chart.mid")
    args = ap.parse_args(argv)
    try:
        comp = compose(args.seed, args.style, args.title, args.section)
    except StyleError as e:
        print(f"compose: {e}", file=sys.stderr)
        return 2
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write_files(comp, args.out)
    print(f"{args.out}: {comp.length_s:.1f}s, {len(comp.sections)} sections, "
          + gap_report(comp.beat_times()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
