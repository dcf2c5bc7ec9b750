#!/usr/bin/env bash
# One side-by-side run of glimmerhost filter against ImageMagick and ffmpeg on the same
# 3840 x 2160 uncompressed TGA frame: brightness/contrast and noise, each tool's median wall
# time over a few runs, and the ratios. Installs the peers from Debian packages when missing.
# Usage: bench/compare_peers.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
host="$build/glimmerhost"
[ -x "$host" ] || { echo "no $host; build glimmerhost first" >&2; exit 2; }

# The peers, from Debian.
missing=()
command -v /usr/bin/convert-im6.q16 >/dev/null 2>&1 || missing+=(imagemagick)
command -v /usr/bin/ffmpeg >/dev/null 2>&1 || missing+=(ffmpeg)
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

# Median wall time in milliseconds of a command over $runs runs.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

compare() {
  local what=$1
  local ours=$2 im=$3 ff=$4
  printf '%-20s glimmerhost %6s ms   ImageMagick %6s ms (%s x)   ffmpeg %6s ms (%s x)\n' \
    "$what" "$ours" "$im" "$(awk "BEGIN { printf \"%.2f\", $im / ($ours > 0 ? $ours : 1) }")" \
    "$ff" "$(awk "BEGIN { printf \"%.2f\", $ff / ($ours > 0 ? $ours : 1) }")"
}

# Brightness +20 %, contrast +35 %.
ours=$(median_ms "$host" filter --server Glimmerkit_Brightness/Contrast --record "" --record "" \
  --record "0 0 20 35" "$frame" "$work/ours.tga")
im=$(median_ms "$magick" "$frame" -brightness-contrast 20x35 -compress None "$work/im.tga")
ff=$(median_ms "$ffmpeg" -y -loglevel error -i "$frame" -vf eq=brightness=0.2:contrast=1.35 \
  "$work/ff.tga")
compare "brightness/contrast" "$ours" "$im" "$ff"

# Grey noise at 40 %.
ours=$(median_ms "$host" filter --server Glimmerkit_VideoNoise --record "" --record "0 0 40" \
  "$frame" "$work/ours.tga")
im=$(median_ms "$magick" "$frame" +noise Uniform -compress None "$work/im.tga")
ff=$(median_ms "$ffmpeg" -y -loglevel error -i "$frame" -vf noise=alls=40:allf=u "$work/ff.tga")
compare "noise" "$ours" "$im" "$ff"
echo "(ratios above 1: the peer took longer than glimmerhost)"
