#!/usr/bin/env bash
# One side-by-side run of glimmerhost filter against ImageMagick and ffmpeg on the same
# 3840 x 2160 uncompressed TGA frame: brightness/contrast and noise, TGA out and PNG out. Prints
# one table: each tool's median wall time over a few runs (the tools taking turns), the
# ratios, each tool's peak resident memory (/usr/bin/time -v), and for PNG out the size of
# glimmerhost's file next to ImageMagick's PNG of the very same frame. Installs the peers from
# Debian packages when missing.
# Usage: bench/compare_peers.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
host="$build/glimmerhost"
[ -x "$host" ] || { echo "no $host; build glimmerhost first" >&2; exit 2; }

# The peers and the timer, from Debian.
missing=()
command -v /usr/bin/convert-im6.q16 >/dev/null 2>&1 || missing+=(imagemagick)
command -v /usr/bin/ffmpeg >/dev/null 2>&1 || missing+=(ffmpeg)
command -v /usr/bin/time >/dev/null 2>&1 || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
magick=/usr/bin/convert-im6.q16
ffmpeg=/usr/bin/ffmpeg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frame="$work/frame.tga"
"$magick" -size 3840x2160 gradient:'#204060-#e0c0a0' -type TrueColor -compress None "$frame"

# One timed run of a command for a tool: appends its wall time in milliseconds to
# $work/TOOL.ms and its peak resident memory in kilobytes to $work/TOOL.kb.
timed() {
  local tool=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$tool.ms"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt" >>"$work/$tool.kb"
}

# A tool's median wall time in milliseconds, and its largest peak memory in megabytes.
median_ms() { sort -n "$work/$1.ms" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
peak_mb() { sort -n "$work/$1.kb" | awk 'END { printf "%d", ($1 + 512) / 1024 }'; }

ratio() { awk "BEGIN { printf \"%.2f\", $1 / ($2 > 0 ? $2 : 1) }"; }

printf '%-24s %11s %25s %25s %20s   %s\n' "" "glimmerhost" "ImageMagick (ratio)" \
  "ffmpeg (ratio)" "peak MB: gh / IM / ff" "PNG bytes: gh / IM"

# One row: a filter (brightness: +20 % brightness, +35 % contrast; noise: grey noise at 40 %)
# by each tool, written as the given extension (TGA uncompressed).
row() {
  local what=$1 filter=$2 ext=$3
  local ours im ff ours_ms ours_mb im_ms im_mb ff_ms ff_mb sizes="-"
  case $filter in
    brightness)
      ours=(--server Glimmerkit_Brightness/Contrast --record "" --record "" --record "0 0 20 35")
      im=(-brightness-contrast 20x35)
      ff=eq=brightness=0.2:contrast=1.35 ;;
    noise)
      ours=(--server Glimmerkit_VideoNoise --record "" --record "0 0 40")
      im=(+noise Uniform)
      ff=noise=alls=40:allf=u ;;
  esac
  [ "$ext" = tga ] && im+=(-compress None)
  # The tools take turns, so that a slow spell of the machine falls on all of them alike.
  rm -f "$work"/*.ms "$work"/*.kb
  for _ in $(seq "$runs"); do
    timed ours "$host" filter "${ours[@]}" "$frame" "$work/ours.$ext"
    timed im "$magick" "$frame" "${im[@]}" "$work/im.$ext"
    timed ff "$ffmpeg" -y -loglevel error -i "$frame" -vf "$ff" "$work/ff.$ext"
  done
  ours_ms=$(median_ms ours) ours_mb=$(peak_mb ours)
  im_ms=$(median_ms im) im_mb=$(peak_mb im)
  ff_ms=$(median_ms ff) ff_mb=$(peak_mb ff)
  if [ "$ext" = png ]; then
    "$magick" "$work/ours.png" "$work/same.png"
    sizes="$(stat -c %s "$work/ours.png") / $(stat -c %s "$work/same.png")"
  fi
  printf '%-24s %8s ms %11s ms (%5s x) %11s ms (%5s x) %20s   %s\n' "$what" "$ours_ms" \
    "$im_ms" "$(ratio "$im_ms" "$ours_ms")" "$ff_ms" "$(ratio "$ff_ms" "$ours_ms")" \
    "$ours_mb / $im_mb / $ff_mb" "$sizes"
}

row "brightness/contrast TGA" brightness tga
row "noise TGA" noise tga
row "brightness/contrast PNG" brightness png
row "noise PNG" noise png
echo "(ratios above 1: the peer took longer than glimmerhost; medians of $runs runs, the tools"
echo " taking turns; peak MB: the largest of the runs; PNG bytes: glimmerhost's file, then"
echo " ImageMagick's PNG of that same frame)"
