#!/usr/bin/env bash
# Frame times of the real game in a window under Xvfb with Mesa's software
# renderer, while the bot plays: median and 99th percentile of frame to frame
# (frame start to the next frame's start: what a player sees), of the frame's
# own work (start to presented, without the pacing wait) and of its parts
# (game step, collecting, 3D view, UI, swap); then both, the 3D view and the
# UI per screen (menu, play, level-up, continue offer, end panel, video ad);
# the time from process start to the first presented frame; the CPU the
# process used; and the load average the run met. The goal is a 60 Hz frame:
# frame to frame p99 <= 16.7 ms (17.0 on a loaded machine).
#   bench/window_frames.sh [build/glowshot] [game seconds, default 30] [WxH, default 540x960]
# MISTAKES (default 0.02) is the bot's chance per shot of firing blind: higher
# dies sooner, so a short run reaches the end screens too. SEED (default 1).
# LOAD=N: N busy processes beside the game for the run (bounded by the run's
# length), as other work on a shared machine. CORES: pin the game (taskset
# list, e.g. 0,1). FRAMES_CSV: keep the frame-stats CSV there.
set -euo pipefail
glowshot=${1:-build/glowshot} seconds=${2:-30} size=${3:-540x960}
work=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export LP_NUM_THREADS=${LP_NUM_THREADS:-2} ALSOFT_DRIVERS=null
for _ in $(seq 1 "${LOAD:-0}"); do
  timeout $((seconds * 3 + 60)) sh -c 'while :; do :; done' &
  busy+=($!)
done
pin=()
[ -z "${CORES:-}" ] || pin=(taskset -c "$CORES")
read -r load_before _ </proc/loadavg
xvfb-run -a -s "-screen 0 1200x2000x24" /usr/bin/time -f "%U %S %e" -o "$work/cpu" "${pin[@]}" "$glowshot" --autoplay \
  --mistakes "${MISTAKES:-0.02}" --seed "${SEED:-1}" --runs 1 --size "$size" --game-seconds "$seconds" \
  --data-dir "$work/data" --frame-stats "$work/frames.csv" >/dev/null 2>"$work/err"
read -r load_after _ </proc/loadavg
grep -h "First frame presented" "$work/err" | sed 's/^info: /cold start: /' || true
read -r user sys wall <"$work/cpu"
echo "frames: $(($(wc -l <"$work/frames.csv") - 1)) at $size, LP_NUM_THREADS=$LP_NUM_THREADS, cores ${CORES:-any}," \
  "load average ${load_before} -> ${load_after} (${LOAD:-0} busy processes of ours)" \
  "(first 60 frames left out)"
awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "CPU: %.1f s user + %.1f s system in %.1f s: %.0f%% of a core\n", u, s, w, 100 * (u + s) / w }'
[ -z "${FRAMES_CSV:-}" ] || cp "$work/frames.csv" "$FRAMES_CSV"
# The kept frames as "screen frame work step collect scene ui present", by the
# header's names; a build without work_ms gets the sum of the parts (its whole frame less the pacing).
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) c[$i] = i; next }
  NR > 61 { w = ("work_ms" in c) ? $c["work_ms"] : $c["step_ms"] + $c["collect_ms"] + $c["scene_ms"] + $c["ui_ms"] + $c["present_ms"]
    print $c["screen"], $c["frame_ms"], w, $c["step_ms"], $c["collect_ms"], $c["scene_ms"], $c["ui_ms"], $c["present_ms"] }' \
  "$work/frames.csv" >"$work/kept"
# Reads numbers, one a line; prints "median p99 max" of them.
stats() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit; p = int(NR * 0.99) + 1; if (p > NR) p = NR
  printf "%6.2f %6.2f %6.2f\n", v[int(NR * 0.5) + 1], v[p], v[NR] }'; }
col=2
for name in frame-to-frame work step collect scene ui present; do
  read -r median p99 max < <(cut -d' ' -f$col "$work/kept" | stats)
  printf "%-15s median %6.2f ms   p99 %6.2f ms   max %6.2f ms\n" "$name" "$median" "$p99" "$max"
  col=$((col + 1))
done
echo "per screen (ms): frames   frame-to-frame median/p99   work median/p99   3D view median/p99   UI median/p99"
for screen in menu play level-up continue end video interstitial; do
  awk -v s="$screen" '$1 == s' "$work/kept" >"$work/screen"
  [ -s "$work/screen" ] || continue
  read -r fm fp _ < <(cut -d' ' -f2 "$work/screen" | stats)
  read -r wm wp _ < <(cut -d' ' -f3 "$work/screen" | stats)
  read -r sm sp _ < <(cut -d' ' -f6 "$work/screen" | stats)
  read -r um up _ < <(cut -d' ' -f7 "$work/screen" | stats)
  printf "%-12s %6d      %6.2f / %6.2f          %6.2f / %6.2f    %6.2f / %6.2f      %6.2f / %6.2f\n" "$screen" \
    "$(wc -l <"$work/screen")" "$fm" "$fp" "$wm" "$wp" "$sm" "$sp" "$um" "$up"
done
