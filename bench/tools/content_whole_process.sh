#!/bin/sh
# Whole-process figures of the content reader: `skybeat-content beats` on a large content file,
# its peak memory, and a small libsmf program (bench_smf_count) loading the same MIDI bytes, in
# one hyperfine run (alternated). Hyperfine's User and System times are the CPU time over all
# threads: set them beside the wall time, as the libsmf program uses one thread.
#   bench/tools/content_whole_process.sh [BUILD_DIR] [EVENTS] [BASELINE_SKYBEAT_CONTENT]
# A baseline skybeat-content (another build) runs in the same hyperfine run, and its output is
# compared with this build's. Needs hyperfine and GNU time; writes to a fresh temporary folder.
set -eu
build=${1:-build/release}
events=${2:-3800000}
baseline=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
SKYBEAT_BENCH_SONG_OUT="$dir/song.mid" SKYBEAT_BENCH_SONG_EVENTS="$events" "$build/bench_content_reader"
"$build/skybeat-content" encrypt "$dir/song.mid" "$dir/song.content"
bytes=$(wc -c < "$dir/song.content")
echo "content file: $bytes bytes"
beats="$build/skybeat-content beats $dir/song.content"
/usr/bin/time -f "peak RSS of beats: %M KB (goal <= 4 x the file + 20 MB = $(( (4 * bytes + 20000000) / 1024 )) KB)" \
    $beats > "$dir/beats.txt"
set -- "$beats"
if [ -n "$baseline" ]; then
    "$baseline" beats "$dir/song.content" > "$dir/baseline.txt"
    if cmp -s "$dir/beats.txt" "$dir/baseline.txt"; then echo "output: identical to the baseline's"
    else echo "output: DIFFERS from the baseline's"; fi
    /usr/bin/time -f "peak RSS of the baseline: %M KB" "$baseline" beats "$dir/song.content" > /dev/null
    set -- "$@" "$baseline beats $dir/song.content"
fi
[ -x "$build/bench_smf_count" ] && set -- "$@" "$build/bench_smf_count $dir/song.mid"
hyperfine -N -w 3 -r 30 "$@"
echo "MB/s = $bytes / mean time of the first command"
