#!/usr/bin/env bash
# The real game in a window under Xvfb (or SDL's off-screen driver where Xvfb
# is missing): the autoplay bot plays with a fixed frame time and a seed, and
# screenshots of the menu, of play with lit lamps and of the end-of-game panel
# are checked with tolerances. Exit 77 (skipped) only where neither works.
set -u
glowshot=$1 check=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

play=(--seed 7 --mistakes 0.5 --runs 1 --ads never --data-dir "$work/data")

# When the bot dies is found headless: the same seed and frame time play the same run.
"$glowshot" --headless "${play[@]}" >"$work/headless.out" 2>"$work/headless.err" || fail "headless run exits $?"
run_seconds=$(sed -n 's/^run 1: .*, \([0-9.]*\) s$/\1/p' "$work/headless.out")
[ -n "$run_seconds" ] || { cat "$work/headless.out" "$work/headless.err"; echo "FAIL: no run line"; exit 1; }
# The run starts half a second after the menu opens; the end panel shows for a second after the death.
dead_at=$(awk -v s="$run_seconds" 'BEGIN { printf "%.2f", 0.5 + s + 0.4 }')
play_at=$(awk -v s="$run_seconds" 'BEGIN { t = 0.5 + s - 0.5; if (t > 8) t = 8; printf "%.2f", t }')
rm -rf "$work/data"

window=(--autoplay --fixed-dt "${play[@]}" --game-seconds "$(awk -v t="$dead_at" 'BEGIN { print t + 0.5 }')"
        --screenshot "$work/menu.png" --at 0.3 --screenshot "$work/play.png" --at "$play_at"
        --screenshot "$work/end.png" --at "$dead_at")
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
# Under a sanitizer build, the system's GL driver and D-Bus leave a few blocks
# behind that are not the game's (their modules are unloaded by exit); the
# game's own leaks are the unit tests' and the soak's to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1024x1024x24" "$glowshot" "${window[@]}" >"$work/window.out" 2>"$work/window.err"
  code=$?
  how=Xvfb
else
  SDL_VIDEODRIVER=offscreen "$glowshot" "${window[@]}" >"$work/window.out" 2>"$work/window.err"
  code=$?
  how="SDL off-screen"
fi
if [ ! -f "$work/menu.png" ]; then
  if grep -q "running headless" "$work/window.err"; then
    echo "SKIP: no window could be opened ($how): $(grep 'running headless' "$work/window.err" | head -1)"
    exit 77
  fi
  cat "$work/window.err"
  fail "no screenshot written ($how, exit $code)"
  exit 1
fi
[ "$code" -eq 0 ] || { cat "$work/window.err"; fail "the windowed run exits $code"; }
cmp -s <(grep '^run 1' "$work/headless.out") <(grep '^run 1' "$work/window.out") ||
  fail "the window played another run than headless: $(grep '^run 1' "$work/window.out")"

"$check" "$work/menu.png" --text "PLAY" --text "BEST" --button StartButton || failures=$((failures + 1))
"$check" "$work/play.png" --lamps 3 || failures=$((failures + 1))
"$check" "$work/end.png" --text "SCORE" --button TapToRestartButton || failures=$((failures + 1))

if [ -n "${GLOWSHOT_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$GLOWSHOT_SCREENSHOT_DIR" && cp "$work"/*.png "$work"/*.json "$GLOWSHOT_SCREENSHOT_DIR"/
fi
[ "$failures" -eq 0 ] && echo "window: screenshots checked ($how)"
exit $((failures > 0))
