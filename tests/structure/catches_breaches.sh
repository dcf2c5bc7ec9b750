#!/usr/bin/env bash
# scripts/check-structure on a small tree with one breach of each kind: each is named, and the
# check fails; the same tree mended passes.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-structure
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/standin/{base,scene,services} "$tree"/app/{commands,studio}
echo '#include "standin/base/files.h"' >"$tree/standin/scene/scene.h"
echo '#include "standin/services/host.h"' >"$tree/standin/scene/motion.h"
echo '#include "standin/scene/scene.h"' >"$tree/standin/services/host.h"
echo '#include "app/studio/scene.h"' >"$tree/app/commands/render.cpp"
echo '#include "app/cli.h"' >"$tree/app/studio/preview.cpp"
seq 451 >"$tree/app/studio/server.cpp"
seq 450 >"$tree/standin/base/files.h"

if out=$("$check" "$tree"); then
    echo "the check passed a tree with breaches"
    exit 1
fi
expected=(
    "standin/scene/motion.h:1: includes standin/services, but standin/services is above standin/scene"
    "app/commands/render.cpp:1: includes app/studio/scene.h"
    "app/studio/preview.cpp:1: includes app/cli.h"
    "app/studio/server.cpp: 451 lines"
)
for line in "${expected[@]}"; do
    grep -qF "$line" <<<"$out" || { echo "not reported: $line"; echo "$out"; exit 1; }
done
[[ $(wc -l <<<"$out") -eq ${#expected[@]} ]] || { echo "more than the breaches:"; echo "$out"; exit 1; }

rm "$tree/standin/scene/motion.h" "$tree/app/commands/render.cpp" "$tree/app/studio/preview.cpp"
seq 450 >"$tree/app/studio/server.cpp"
"$check" "$tree"
