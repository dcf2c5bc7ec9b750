#!/usr/bin/env bash
# glimmerhost filter over a numbered sequence of 3840 x 2160 uncompressed 32-bit TGA frames,
# beside ffmpeg's image-sequence filter on the same frames and beside the floor: copying the
# files, plus the filter's own time in process (glimmer_bench's BM_BrightnessContrast, the same
# settings on a frame of the same size). Both tools apply brightness +20 % and contrast +35 %:
# ffmpeg the same curve, (value - 127.5) / 0.65 + 127.5 + 51, through lutrgb on the pixels as
# they are (no conversion to YUV and back), alpha kept. Each writes uncompressed 32-bit TGA,
# then PNG (each at its own default settings). farm-bench runs the two in turn and gives
# medians; per-frame figures are the whole run's over the frame count, the start-up included.
# Peak memory is the largest process's (farm-bench's accounting). Installs ffmpeg from
# Debian when it is missing (scripts/setup bench).
# Usage: bench/compare_sequence.sh [BUILD_DIR] [FRAMES] [RUNS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
frames=${2:-24}
runs=${3:-3}
host="$(cd "$build" && pwd)/glimmerhost"
bench="$(cd "$build" && pwd)/bench/glimmer_bench"
for program in "$host" "$bench"; do
  [ -x "$program" ] || { echo "no $program; build glimmerhost and glimmer_bench first" >&2; exit 2; }
done
command -v farm-bench >/dev/null 2>&1 || { echo "no farm-bench on PATH" >&2; exit 2; }
command -v ffmpeg >/dev/null 2>&1 || "$root/scripts/setup" bench
ffmpeg=$(command -v ffmpeg)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
# The frames: ffmpeg's moving test picture, a different picture every frame.
"$ffmpeg" -loglevel error -f lavfi -i "testsrc2=size=3840x2160:rate=24" -frames:v "$frames" \
  -pix_fmt bgra -c:v targa -rle 0 "$work/in/in_%04d.tga"
frame_mb=$(awk "BEGIN { printf \"%.1f\", 3840 * 2160 * 4 / 1048576 }")

curve='clip((val-127.5)/0.65+178.5\,0\,255)'
ours_filter=(--server Glimmerkit_Brightness/Contrast --record "" --record "" --record "0 0 20 35")

# The median of a figure ("wall s", "peak MiB") of command A or B in farm-bench's report.
median() { awk -v who="$2" -v what="$3" '$1 == who && $2 " " $3 == what { print $5 }' "$1"; }
per_frame_ms() { awk "BEGIN { printf \"%.0f\", $1 * 1000 / $frames }"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / ($2 > 0 ? $2 : 1) }"; }

# Each command is a script of its own, that empties its output folder and runs the tool.
script() { # NAME FOLDER COMMAND...
  local name=$1 folder=$2
  shift 2
  {
    echo "rm -rf '$work/$folder' && mkdir '$work/$folder' || exit 1"
    printf 'exec'
    printf ' %q' "$@"
    echo
  } >"$work/$name.sh"
}
for ext in tga png; do
  codec=(-c:v png)
  [ "$ext" = tga ] && codec=(-c:v targa -rle 0)
  script "ours_$ext" ours "$host" filter --quiet "${ours_filter[@]}" "$work/in/in_%04d.tga" \
    "$work/ours/out_%04d.$ext"
  script "ff_$ext" ff "$ffmpeg" -loglevel error -i "$work/in/in_%04d.tga" \
    -vf "lutrgb=r=$curve:g=$curve:b=$curve" -pix_fmt bgra "${codec[@]}" "$work/ff/out_%04d.$ext"
done
{
  echo "rm -rf '$work/copy' && mkdir '$work/copy' || exit 1"
  echo "exec cp '$work'/in/*.tga '$work/copy/'"
} >"$work/copy.sh"

# The floor: the copy of every frame, and the filter alone in process.
farm-bench -n "$runs" --timeout 900 -- sh "$work/copy.sh" >"$work/copy.txt" 2>&1
copy_s=$(median "$work/copy.txt" A "wall s")
filter_ms=$("$bench" --benchmark_filter='^BM_BrightnessContrast$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ && $5 == "ms" { printf "%.1f", $3 }')
floor_ms=$(awk "BEGIN { printf \"%.0f\", $copy_s * 1000 / $frames + $filter_ms }")

echo "$frames frames of 3840 x 2160 (${frame_mb} MiB each as pixels); medians of $runs runs"
echo "floor per frame: copying $(per_frame_ms "$copy_s") ms + the filter in process ${filter_ms} ms = ${floor_ms} ms"
printf '%-6s %18s %14s %12s %11s %20s %19s\n' "out" "glimmerhost/frame" "ffmpeg/frame" \
  "ffmpeg / gh" "gh / floor" "cpu ms/frame: gh / ff" "peak MiB: gh / ff"
for ext in tga png; do
  farm-bench -n "$runs" --timeout 900 --vs "sh $work/ff_$ext.sh" -- sh "$work/ours_$ext.sh" \
    >"$work/$ext.txt" 2>&1 || { cat "$work/$ext.txt" >&2; exit 1; }
  ours_s=$(median "$work/$ext.txt" A "wall s") ff_s=$(median "$work/$ext.txt" B "wall s")
  ours_ms=$(per_frame_ms "$ours_s") ff_ms=$(per_frame_ms "$ff_s")
  printf '%-6s %15s ms %11s ms %10s x %9s x %20s %19s\n' "$ext" "$ours_ms" "$ff_ms" \
    "$(ratio "$ff_ms" "$ours_ms")" "$(ratio "$ours_ms" "$floor_ms")" \
    "$(per_frame_ms "$(median "$work/$ext.txt" A "cpu s")") / $(per_frame_ms "$(median "$work/$ext.txt" B "cpu s")")" \
    "$(median "$work/$ext.txt" A "peak MiB") / $(median "$work/$ext.txt" B "peak MiB")"
done
echo "(per frame: a run's median wall time over $frames; the floor is for TGA out; cpu: user +"
echo " system time; peak: the largest process of a run, median of the runs; a frame's pixels"
echo " are ${frame_mb} MiB)"
