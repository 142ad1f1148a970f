#!/usr/bin/env bash
# Frame times of the real game in a window under Xvfb with Mesa's software
# renderer, while the bot plays: median and 99th percentile of the whole frame
# and of its parts (game step, collecting, 3D view, UI, swap), then the whole
# frame, the 3D view and the UI per screen (menu, play, level-up, continue
# offer, end panel, video ad), and the time from process start to the first
# presented frame. The goal is a 60 Hz frame: p99 of the whole frame <= 16.7 ms.
#   bench/window_frames.sh [build/glowshot] [game seconds, default 30] [WxH, default 540x960]
# MISTAKES (default 0.02) is the bot's chance per shot of firing blind: higher
# dies sooner, so a short run reaches the end screens too. SEED (default 1).
# FRAMES_CSV: keep the frame-stats CSV there.
set -euo pipefail
glowshot=${1:-build/glowshot} seconds=${2:-30} size=${3:-540x960}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LP_NUM_THREADS=${LP_NUM_THREADS:-2} ALSOFT_DRIVERS=null
xvfb-run -a -s "-screen 0 1200x2000x24" "$glowshot" --autoplay --mistakes "${MISTAKES:-0.02}" --seed "${SEED:-1}" \
  --runs 1 --size "$size" --game-seconds "$seconds" --data-dir "$work/data" --frame-stats "$work/frames.csv" \
  >/dev/null 2>"$work/err"
grep -h "First frame presented" "$work/err" | sed 's/^info: /cold start: /' || true
echo "frames: $(($(wc -l <"$work/frames.csv") - 1)) at $size, LP_NUM_THREADS=$LP_NUM_THREADS (first 60 frames left out)"
[ -z "${FRAMES_CSV:-}" ] || cp "$work/frames.csv" "$FRAMES_CSV"
tail -n +62 "$work/frames.csv" >"$work/kept.csv"
# Reads numbers, one a line; prints "median p99 max" of them.
stats() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit; p = int(NR * 0.99) + 1; if (p > NR) p = NR
  printf "%6.2f %6.2f %6.2f\n", v[int(NR * 0.5) + 1], v[p], v[NR] }'; }
for col in 2 3 4 5 6 7; do
  name=$(head -1 "$work/frames.csv" | cut -d, -f$col)
  read -r median p99 max < <(cut -d, -f$col "$work/kept.csv" | stats)
  printf "%-11s median %6.2f ms   p99 %6.2f ms   max %6.2f ms\n" "$name" "$median" "$p99" "$max"
done
echo "per screen (ms): frames   frame median/p99   3D view median/p99   UI median/p99"
for screen in menu play level-up continue end video interstitial; do
  rows=$(awk -F, -v s="$screen" '$8 == s' "$work/kept.csv")
  [ -n "$rows" ] || continue
  read -r fm fp _ < <(cut -d, -f2 <<<"$rows" | stats)
  read -r sm sp _ < <(cut -d, -f5 <<<"$rows" | stats)
  read -r um up _ < <(cut -d, -f6 <<<"$rows" | stats)
  printf "%-12s %6d   %6.2f / %6.2f    %6.2f / %6.2f      %6.2f / %6.2f\n" "$screen" "$(wc -l <<<"$rows")" \
    "$fm" "$fp" "$sm" "$sp" "$um" "$up"
done
