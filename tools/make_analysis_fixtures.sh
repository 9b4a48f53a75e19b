#!/bin/sh
# Makes the beat-analysis test fixtures: songs composed by compose.py at tempos no built-in song uses,
# rendered with fluidsynth (FluidR3_GM) and encoded by lame, each with the MIDI it was played from.
#   tools/make_analysis_fixtures.sh [OUTDIR]   (default tests/game/content/fixtures)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../tests/game/content/fixtures}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
make_one() {  # name seed style
    python3 "$here/compose.py" --seed "$2" --style "$3" --out "$tmp/$1" >/dev/null
    fluidsynth -q -ni -g 0.6 -r 44100 -F "$tmp/$1.wav" /usr/share/sounds/sf2/FluidR3_GM.sf2 "$tmp/$1.audio.mid" </dev/null >/dev/null
    lame --quiet -m m -b 32 "$tmp/$1.wav" "$out/$1.mp3"
    cp "$tmp/$1.audio.mid" "$out/$1.mid"
}
make_one pop117 4242 "pop 117bpm G 60s"
make_one electro133 5353 "electro 133bpm Dm 60s"
# Driven by sixteenths at a slow tempo: a tracker hears it at twice its tempo.
make_one rock82 771 "rock 82bpm Em 90s"
