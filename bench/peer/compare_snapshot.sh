#!/usr/bin/env bash
# Wall time of a picture of the full-scale scenario, three runs each:
# `tallivor --snapshot` reading the container with no display at all, against
# view3dscene reading the same main scene as Inventor text with its textures
# as PNG files (run in a virtual X server that is started before the timing,
# so its start-up is not counted). Both draw 1024 x 742 in software OpenGL.
#
# Usage: bench/peer/compare_snapshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tallivor=$build/app/tallivor
writer=$build/bench/peer/write_full_scale_files
work=$build/bench/peer/files
runs=3

for tool in "$tallivor" "$writer"; do
  [ -x "$tool" ] || { echo "compare_snapshot: $tool is not built" >&2; exit 1; }
done
command -v view3dscene >/dev/null || { echo "compare_snapshot: view3dscene is missing (scripts/install-deps --bench)" >&2; exit 1; }
[ -f "$work/full-scale.iv" ] || "$writer" "$work"

export LIBGL_ALWAYS_SOFTWARE=1
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

# Seconds of wall time of one run of the command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "compare_snapshot: failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

ours=() peer=()
for _ in $(seq $runs); do
  ours+=("$(seconds env -u DISPLAY -u WAYLAND_DISPLAY "$tallivor" --snapshot "$work/ours.png" --size 1024x742 "$work/full-scale.bin")")
  peer+=("$(DISPLAY=$display seconds view3dscene "$work/full-scale.iv" --geometry 1024x742 --screenshot 0 "$work/peer.png")")
done

range() { printf '%s\n' "$@" | sort -g | sed -n '1p;$p' | xargs printf '%.2f-%.2f'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
printf 'tallivor --snapshot, container:           %s s\n' "$(range "${ours[@]}")"
printf 'view3dscene --screenshot, .iv + PNG files: %s s\n' "$(range "${peer[@]}")"
awk -v a="$(best "${ours[@]}")" -v b="$(best "${peer[@]}")" 'BEGIN { printf "ratio of the best runs: %.2f (goal: at most 0.35)\n", a / b }'
