#!/usr/bin/env bash
# Frame times of the real game in a window under Xvfb with Mesa's software
# renderer, while the bot plays: median and 99th percentile of the whole frame
# and of its parts (game step, collecting, 3D view, UI, swap), and the time
# from process start to the first presented frame.
#   bench/window_frames.sh [build/glowshot] [game seconds, default 30] [WxH, default 540x960]
set -euo pipefail
glowshot=${1:-build/glowshot} seconds=${2:-30} size=${3:-540x960}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LP_NUM_THREADS=${LP_NUM_THREADS:-2} ALSOFT_DRIVERS=null
xvfb-run -a -s "-screen 0 1200x1200x24" "$glowshot" --autoplay --mistakes 0.02 --runs 1 --size "$size" \
  --game-seconds "$seconds" --data-dir "$work/data" --frame-stats "$work/frames.csv" >/dev/null 2>"$work/err"
grep -h "First frame presented" "$work/err" | sed 's/^info: /cold start: /' || true
echo "frames: $(($(wc -l <"$work/frames.csv") - 1)) at $size, LP_NUM_THREADS=$LP_NUM_THREADS (first 60 frames left out)"
for col in 2 3 4 5 6 7; do
  name=$(head -1 "$work/frames.csv" | cut -d, -f$col)
  tail -n +62 "$work/frames.csv" | cut -d, -f$col | sort -n | awk -v name="$name" '
    { v[NR] = $1 } END { if (NR == 0) exit; printf "%-11s median %6.2f ms   p99 %6.2f ms   max %6.2f ms\n", name, v[int(NR * 0.5) + 1], v[(int(NR * 0.99) + 1 > NR) ? NR : int(NR * 0.99) + 1], v[NR] }'
done
