#!/bin/sh
# Whole-process figures of the content reader: `skybeat-content beats` on a large content file,
# its peak memory, and a small libsmf program (bench_smf_count) loading the same MIDI bytes.
#   bench/tools/content_whole_process.sh [BUILD_DIR] [EVENTS]
# Needs hyperfine and GNU time; writes its files to a fresh temporary folder.
set -eu
build=${1:-build/release}
events=${2:-3800000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
SKYBEAT_BENCH_SONG_OUT="$dir/song.mid" SKYBEAT_BENCH_SONG_EVENTS="$events" "$build/bench_content_reader"
"$build/skybeat-content" encrypt "$dir/song.mid" "$dir/song.content"
bytes=$(wc -c < "$dir/song.content")
echo "content file: $bytes bytes"
/usr/bin/time -f "peak RSS of beats: %M KB (goal <= 4 x the file + 20 MB = $(( (4 * bytes + 20000000) / 1024 )) KB)" \
    "$build/skybeat-content" beats "$dir/song.content" > /dev/null
if [ -x "$build/bench_smf_count" ]; then
    hyperfine -N -w 2 -r 15 "$build/skybeat-content beats $dir/song.content" "$build/bench_smf_count $dir/song.mid"
else
    hyperfine -N -w 2 -r 15 "$build/skybeat-content beats $dir/song.content"
fi
echo "MB/s = $bytes / mean time of the first command"
