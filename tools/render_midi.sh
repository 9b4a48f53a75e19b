#!/bin/sh
# Renders MIDI files to WAV with fluidsynth and the FluidR3 General MIDI soundfont (Debian packages
# fluidsynth and fluid-soundfont-gm), each beside a link to its MIDI file, for the analysis benchmark:
#   tools/render_midi.sh OUTDIR FILE.mid...
set -eu
out=$1; shift
sf=/usr/share/sounds/sf2/FluidR3_GM.sf2
command -v fluidsynth >/dev/null || { echo "render_midi: fluidsynth is not installed" >&2; exit 1; }
[ -f "$sf" ] || { echo "render_midi: $sf is missing (fluid-soundfont-gm)" >&2; exit 1; }
mkdir -p "$out"
for mid in "$@"; do
    name=$(basename "$mid" .mid)
    [ -f "$out/$name.wav" ] || fluidsynth -q -ni -g 0.6 -r 44100 -F "$out/$name.wav" "$sf" "$mid" </dev/null >/dev/null
    ln -sf "$(readlink -f "$mid")" "$out/$name.mid"
done
