#!/usr/bin/env bash
# The farm on a real Slurm cluster, started here by scripts/slurm-local:
#   farm_test.sh GLIMMERHOST PROJECT_ROOT WORK_FOLDER
# An animation rendered in chunks equals one-process renders of the same chunks; a chunk that
# fails once is requeued and the job completes; Ctrl-C cancels the job and --resume renders only
# the chunks with missing frames; bad input stops the job and names the frame. Skips (status 77)
# when Slurm or munge is missing, except under CI=true, where that fails.
set -euo pipefail
glimmerhost=$1
root=$2
work=$3
scene=$root/tests/data/farm_scene.json

skip() {
  echo "SKIPPED: $1"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
for program in slurmctld slurmd sbatch squeue scontrol scancel munged mungekey; do
  command -v "$program" >/dev/null || skip "$program not installed (scripts/setup farm)"
done

rm -rf "$work"
mkdir -p "$work/ref" "$work/out" "$work/bad"
export GLIMMER_SLURM_DIR=$work/cluster
local_cluster() { "$root/scripts/slurm-local" "$@"; }
trap 'local_cluster stop >/dev/null' EXIT
eval "$(local_cluster start | grep '^export ')"
[ -f "$SLURM_CONF" ] || fail "slurm-local start gave no SLURM_CONF"
again=$(local_cluster start)
[[ $again == *"already running"* ]] || fail "a second start did not say it runs: $again"

# The frames as one process renders each chunk of three (0-2, 3-5, 6-7).
for chunk in 0-2 3-5 6-7; do
  "$glimmerhost" render "$scene" --frames "$chunk" -o "$work/ref/f%04d.png" --quiet
done
# Frame 4 rendered alone differs: the noise runs on within a chunk, so the comparisons below
# tell chunks from single frames.
"$glimmerhost" render "$scene" --frame 4 -o "$work/alone4.png" --quiet
! cmp -s "$work/alone4.png" "$work/ref/f0004.png" || fail "frame 4 alone equals frame 4 of its chunk"

same_as_reference() {
  for frame in 0 1 2 3 4 5 6 7; do
    name=$(printf 'f%04d.png' "$frame")
    cmp "$work/out/$name" "$work/ref/$name" || fail "$1: frame $frame differs from its chunk's"
  done
}

echo "== chunks, one failing once"
GLIMMER_FARM_FAIL_ONCE=1 "$glimmerhost" farm render "$scene" -o "$work/out/f%04d.png" \
  --frames 0-7 --chunk 3 >"$work/run.out" 2>"$work/run.err" || {
  cat "$work/run.err"
  fail "the farm render ended with status $?"
}
cat "$work/run.err"
grep -q "chunk 1 (frames 3-5) requeued" "$work/run.err" || fail "no requeue of chunk 1 was reported"
grep -q "attempt 2" "$work/out/f.farm/logs/chunk-1.log" || fail "chunk 1's log lost its first attempt"
grep -q "attempt 1" "$work/out/f.farm/logs/chunk-1.log" || fail "chunk 1's log lost its first attempt"
grep -q "8 frames written" "$work/run.out" || fail "no summary: $(cat "$work/run.out")"
same_as_reference "chunks of 3"
[ -x "$work/out/f.farm/job.sbatch" ] || fail "the batch script was not kept"
status_text=$("$glimmerhost" farm status "$work/out/f.farm")
[[ $status_text == *"chunks: 3 done, 0 running, 0 pending, 0 failed"* ]] ||
  fail "status after the job: $status_text"

echo "== Ctrl-C, then --resume"
rm -rf "$work/out"
mkdir "$work/out"
farm=("$glimmerhost" farm render "$scene" -o "$work/out/f%04d.png" --frames 0-7 --chunk 3
  --max-running 1)
# Job control on, as in a terminal: a job started in the background otherwise ignores SIGINT.
set -m
"${farm[@]}" >"$work/cancel.out" 2>"$work/cancel.err" &
pid=$!
set +m
# Stopped once chunk 0 is whole: the next chunk's task takes Slurm a second to start.
for _ in $(seq 300); do [ -f "$work/out/f0002.png" ] && break; sleep 0.1; done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
cat "$work/cancel.err"
[ "$status" = 130 ] || fail "Ctrl-C ended the farm with status $status"
grep -q "cancelled (scancel" "$work/cancel.err" || fail "Ctrl-C did not say it cancelled the job"
# The chunks with a frame missing now; the frames there are kept as they are.
missing=()
for chunk in 0 1 2; do
  for frame in $(seq $((chunk * 3)) $((chunk * 3 + 2 > 7 ? 7 : chunk * 3 + 2))); do
    [ -f "$(printf '%s/out/f%04d.png' "$work" "$frame")" ] || { missing+=("$chunk"); break; }
  done
done
[ ${#missing[@]} -gt 0 ] || fail "every frame was written before Ctrl-C"
[ ${#missing[@]} -lt 3 ] || fail "no chunk was written before Ctrl-C"
kept=$(stat -c %i "$work/out/f0000.png")
"${farm[@]}" --resume >"$work/resume.out" 2>"$work/resume.err" || {
  cat "$work/resume.err"
  fail "the resumed farm ended with status $?"
}
cat "$work/resume.err"
expected=$(IFS=,; echo "${missing[*]}")
[ "${#missing[@]}" = 2 ] && [ "$expected" = 1,2 ] && expected=1-2
grep -q "submitted: chunks $expected of 3" "$work/resume.err" || fail "--resume did not submit just chunks $expected"
[ "$(stat -c %i "$work/out/f0000.png")" = "$kept" ] || fail "--resume rendered frame 0 again"
same_as_reference "resumed"

echo "== bad input stops the job"
status=0
"$glimmerhost" farm render "$scene" -o "$work/bad/f%04d.png" --frames 0-7 --chunk 3 \
  --camera Nowhere >"$work/bad.out" 2>"$work/bad.err" || status=$?
cat "$work/bad.err"
[ "$status" = 2 ] || fail "bad input in the tasks ended the farm with status $status"
grep -q "^glimmerhost: error: frame [036] (chunk [012], frames [0-9]-[0-9]): --camera" "$work/bad.err" ||
  fail "the failure names no frame and error"
status_text=$("$glimmerhost" farm status "$work/bad/f.farm")
echo "$status_text"
[[ $status_text == *"failed: chunk"* ]] || fail "status shows no failed chunk"

# Sequences through the filters, where this glimmerhost's filter takes numbered names.
if "$glimmerhost" filter --help | grep -q -- "--frames"; then
  echo "== filter in chunks"
  mkdir -p "$work/one" "$work/farmed"
  for chunk in 0-2 3-5 6-7; do
    "$glimmerhost" filter "$scene" "$work/ref/f%04d.png" "$work/one/g%04d.png" --frames "$chunk" \
      --quiet
  done
  "$glimmerhost" farm filter "$scene" "$work/ref/f%04d.png" "$work/farmed/g%04d.png" \
    --frames 0-7 --chunk 3 --quiet || fail "farm filter ended with status $?"
  for frame in 0 1 2 3 4 5 6 7; do
    name=$(printf 'g%04d.png' "$frame")
    cmp "$work/farmed/$name" "$work/one/$name" || fail "filtered frame $frame differs from its chunk's"
  done
else
  echo "(farm filter not run: this glimmerhost's filter takes no --frames)"
fi

echo "== stop"
pids=$(cat "$GLIMMER_SLURM_DIR"/{slurmctld,slurmd,munged}.pid)
local_cluster stop >/dev/null
trap - EXIT
for pid in $pids; do
  ! kill -0 "$pid" 2>/dev/null || fail "process $pid of the cluster still runs after stop"
done
echo "farm test passed"
